#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>

/** Why something was refused: one line for the user, such as "Scale line 5: the ratio -3/2 is not
    positive" or "cannot write the file: No space left on device", and the line of the text it
    points at (1-based; 0 when it is about a whole file or no text). */
struct Error
{
    int line = 0;
    std::string message;
};

/** What a result carries when it carries no value: only that it succeeded. */
struct Done
{
};

/** A value, or the error that stopped making it: the one way the file code (reading, writing,
    parsing, the preset and tuning files) says how an operation went. Result<> is an operation
    without a value; it reads like juce::Result (ok, fail, wasOk, failed, getErrorMessage). */
template <typename Value = Done> struct Result
{
    std::optional<Value> value;
    Error error;

    explicit operator bool() const noexcept { return value.has_value(); }
    bool wasOk() const noexcept { return value.has_value(); }
    bool failed() const noexcept { return ! value.has_value(); }
    juce::String getErrorMessage() const
    {
        return juce::String::fromUTF8 (error.message.data(), (int) error.message.size());
    }

    static Result ok (Value v = {}) { return {std::optional<Value> (std::move (v)), {}}; }
    static Result fail (const juce::String& message, int line = 0)
    {
        return {std::nullopt, {line, message.toStdString()}};
    }
};
