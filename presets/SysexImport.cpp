/*
 * Takes the voices of one SysEx bank to preset files on disk. importBank drives the run: it
 * settles the target folder, reads the bank, checks and creates the folder, maps the voices, then
 * turns each into a state, a text and a new file. The order matters, because links are resolved
 * before a folder is created and the names in use are listed once the folder exists. Outcomes
 * gather in one Result, whose counts and failure lines summary() later compares, while an optional
 * Progress carries counts out and a stop request in.
 */
#include "presets/SysexImport.h"

#include "files/AtomicFile.h"
#include "files/PathInside.h"
#include "files/Result.h"
#include "presets/StateFormat.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace SysexImport
{
namespace
{
// The longest file or folder name the usual file systems take, in bytes.
constexpr size_t longestFileName = 255;
// Counted in characters, not bytes: 60 characters of at most 4 UTF-8 bytes are 240 bytes, which
// stays below longestFileName.
constexpr int longestFolderName = 60;

using PathInside::canonicalPath;
using PathInside::isSameOrInside;

// Compares the paths as written, without resolving links. checkStaysInside covers the case where a
// link makes the written path and the real place differ.
bool isSameOrChildOf (const juce::File& file, const juce::File& folder)
{
    return file == folder || file.isAChildOf (folder);
}

/** Where a folder inside the root really lies must stay inside it: the deepest part of the path
    that exists is resolved (links included) before anything is created below it. */
::Result<> checkStaysInside (const juce::File& folder, const juce::File& root)
{
    // The root is resolved too, since it may itself be reached through a link; comparing a
    // resolved folder with an unresolved root would refuse folders that do lie inside.
    const auto canonicalRoot = canonicalPath (root);
    if (canonicalRoot.isEmpty())
        return ::Result<>::fail ("the preset folder cannot be used");

    const auto existing = PathInside::deepestExisting (folder, root);

    if (! isSameOrInside (canonicalPath (existing), canonicalRoot))
        return ::Result<>::fail ("the folder " + folder.getFullPathName() +
                                 " leads out of the preset folder");
    // A plain file can stand where a folder of the path is needed, and nothing can be created
    // below it.
    if (! existing.isDirectory())
        return ::Result<>::fail (existing.getFullPathName() + " is not a folder");
    return ::Result<>::ok();
}

/** The names, without the extension, of everything in the folder that carries the extension. */
juce::StringArray namesIn (const juce::File& folder, const juce::String& extension)
{
    juce::StringArray names;
    if (! folder.isDirectory())
        return names;

    // Directories are listed along with files, because a directory that carries the extension
    // occupies its name just as a preset does.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto fileName = entry.getFile().getFileName();
        if (fileName.endsWithIgnoreCase (extension))
            names.add (fileName.dropLastCharacters (extension.length()));
    }
    return names;
}

struct WrittenPreset
{
    juce::String name; // the name it got
    juce::File file;   // empty when it was not written
    juce::String error;
};

/** Writes the text as a new preset named after wanted (numbered when taken); a name that is
    found taken only while writing (another import into the same folder) is passed over. */
WrittenPreset writeNewPreset (const juce::File& folder, SysexMapping::UniqueNames& names,
                              const juce::String& wanted, const juce::String& extension,
                              const juce::String& text)
{
    // Far more than two imports racing for one folder can use up.
    constexpr int attempts = 1000;
    // Relies on names.next giving another name for the same wanted text at each call, so that a
    // pass after a lost race tries a new file.
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto name = names.next (wanted);
        const auto file = folder.getChildFile (name + extension);

        // The names come sanitised; a name that would still leave the folder is refused here.
        if (name.containsAnyOf ("/\\") || name.startsWithChar ('.') || file.getParentDirectory() != folder ||
            (name + extension).getNumBytesAsUTF8() > longestFileName)
            return {name, {}, "\"" + name + "\" is not a usable preset name; not written."};

        // Tells a name clash from other failures: a clash goes round the loop for the next name,
        // anything else ends this voice at once with the error.
        bool taken = false;
        const auto written = AtomicFile::create (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), &taken);
        if (written.wasOk())
            return {name, file, {}};
        if (! taken)
            return {name, {}, "\"" + name + "\" not written: " + written.getErrorMessage() + "."};
    }
    return {wanted, {}, "\"" + wanted + "\" not written: every numbered name was taken."};
}

juce::String counted (int count, const char* singular, const char* plural)
{
    return juce::String (count) + " " + (count == 1 ? singular : plural);
}
} // namespace

juce::ValueTree makePresetState (const SysexMapping::ImportedPatch& patch, const juce::Identifier& stateType)
{
    const auto& values = patch.values;
    juce::ValueTree state (stateType);

    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        // The cast needs the ParamId values to run from 0 to numParameters - 1 without gaps.
        const auto id = static_cast<ParamId> (i);
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ParameterSet::idOf (id), nullptr);
        child.setProperty ("value", StateFormat::floatToText (values.get (id)), nullptr);
        state.appendChild (child, nullptr);
    }

    state.setProperty (StateFormat::rootUserSaved, 1, nullptr);
    return state;
}

juce::String sanitiseFolderName (const juce::String& name)
{
    juce::String text;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7F)
            c = ' ';
        else if (juce::String ("/\\:*?\"<>|").containsChar (c))
            c = '-';
        text << juce::String::charToString (c);
    }

    text = text.trim();
    // White space is trimmed after each dot, so a dot behind a space goes as well: ". .Bass"
    // becomes ".Bass", then "Bass".
    while (text.startsWithChar ('.'))
        text = text.substring (1).trimStart();
    // The cut comes before the trailing trim, because it can leave a space or a dot at the new
    // end.
    text = text.substring (0, longestFolderName).trimEnd();
    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1).trimEnd();

    // A name made only of dots or spaces ends up empty here; an empty folder name would put the
    // presets straight into the parent folder.
    return text.isEmpty() ? juce::String ("Bank") : text;
}

::Result<juce::File> targetFolder (const juce::File& bankFile, const juce::File& presetRoot,
                                   const juce::String& into)
{
    using Folder = ::Result<juce::File>;
    if (into.isEmpty())
        return Folder::ok (presetRoot.getChildFile (importedFolderName)
                               .getChildFile (sanitiseFolderName (bankFile.getFileNameWithoutExtension())));

    // Both separators are accepted on every platform, so a backslash never ends up as part of a
    // folder name.
    const auto slashed = into.replaceCharacter ('\\', '/');
    if (juce::File::isAbsolutePath (slashed))
        return Folder::ok (juce::File (slashed));

    auto folder = presetRoot;
    for (const auto& part : juce::StringArray::fromTokens (slashed, "/", {}))
    {
        // Doubled, leading or trailing slashes give empty parts, which count for nothing.
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            // Tested at each step, not at the end: "a/../../b" goes to a, back to the root, and is
            // refused at the second "..", whatever follows.
            if (folder == presetRoot)
                return Folder::fail ("the folder " + into + " leads out of the preset folder");
            folder = folder.getParentDirectory();
            continue;
        }
        if (part.getNumBytesAsUTF8() > longestFileName)
            return Folder::fail ("a folder name in " + into + " is too long");
        folder = folder.getChildFile (part);
    }
    return Folder::ok (folder);
}

juce::StringArray Result::voiceLines() const
{
    juce::StringArray lines;
    for (const auto& voice : voices)
    {
        // bankSlot counts from 0 and is shown from 1, so slot 0 reads "voice 1"; a single voice
        // has -1 and gets the message number alone.
        const auto where =
            "message " + juce::String (voice.messageIndex) +
            (voice.bankSlot >= 0 ? ", voice " + juce::String (voice.bankSlot + 1) : juce::String());
        lines.add (voice.name + " (" + where + "): " +
                   (voice.report.isEmpty() ? juce::String ("nothing dropped or approximated.")
                                           : voice.report.joinIntoString (" ")));
    }
    return lines;
}

juce::String Result::summary() const
{
    if (voicesRead == 0 && fileProblem.isNotEmpty())
        return "No voices imported: " + fileProblem + ".";

    auto text = counted ((int) voices.size(), "voice", "voices") + " imported";
    if (voicesNotWritten > 0)
        text << ", " << voicesNotWritten << " of " << voicesRead << " not written";
    // The voices never reached are what remains: of 32 read, with 10 written and 2 failed, 20 are
    // left.
    if (stopped)
        text << ", " << (voicesRead - (int) voices.size() - voicesNotWritten)
             << " left when the import was stopped";
    text << ", " << counted (skipped.size(), "message", "messages") << " skipped";
    // Each voice that fails to be written adds one failure line, so a surplus of lines comes from
    // the folder. A target refused before the file is read gives 1 line against 0 voices, hence "1
    // problem".
    if (failures.size() > voicesNotWritten)
        text << ", " << counted (failures.size() - voicesNotWritten, "problem", "problems")
             << " with the folder";
    return text + ".";
}

juce::StringArray wantedNames (const std::vector<SysexMapping::ImportedPatch>& patches)
{
    juce::StringArray names;
    const auto count = (int) patches.size();
    // At least two digits, more when the count needs them: 5 voices start at "01", 128 voices at
    // "001", which keeps an alphabetical listing in file order.
    const auto digits = juce::jmax (2, juce::String (count).length());
    for (int i = 0; i < count; ++i)
    {
        const auto name =
            patches[(size_t) i].name.isEmpty() ? juce::String ("Voice") : patches[(size_t) i].name;
        names.add (count > 1 ? juce::String (i + 1).paddedLeft ('0', digits) + " " + name : name);
    }
    return names;
}

Result importBank (const juce::File& bankFile, const juce::File& presetRoot, const juce::String& into,
                   const juce::Identifier& stateType, const juce::String& extension, Progress* progress)
{
    Result result;

    const auto target = targetFolder (bankFile, presetRoot, into);
    if (! target)
    {
        result.failures.add (target.getErrorMessage());
        return result;
    }
    const auto& folder = target.value;
    result.folder = *folder;

    const auto read = SysexBank::readFile (bankFile);
    result.skipped = read.problems;
    result.fileProblem = read.fileProblem;
    result.voicesRead = (int) read.voices.size();
    // Stored before the early return below, so an observer also learns of a total of zero.
    if (progress != nullptr)
        progress->voicesTotal.store (result.voicesRead);
    if (read.voices.empty())
        return result;

    // A folder outside the root can only be one the caller chose, so it skips the link check and
    // yields no firstPresetName.
    const bool insideRoot = isSameOrChildOf (*folder, presetRoot);
    if (insideRoot)
    {
        if (const auto inside = checkStaysInside (*folder, presetRoot); inside.failed())
        {
            result.failures.add (inside.getErrorMessage());
            result.voicesNotWritten = result.voicesRead;
            return result;
        }
    }

    // Another import may create the same folders at the same moment, and then a step of the
    // creation fails because the other took it: tried again, only the folder's absence counts.
    auto created = juce::Result::ok();
    // Success is judged by the folder being there, not by what createDirectory returned; created
    // only supplies the reason if all 8 attempts fail.
    for (int attempt = 0; attempt < 8 && ! folder->isDirectory(); ++attempt)
        created = folder->createDirectory();
    if (! folder->isDirectory())
    {
        result.failures.add ("cannot create the folder " + folder->getFullPathName() +
                             (created.failed() ? ": " + created.getErrorMessage() : juce::String()));
        result.voicesNotWritten = result.voicesRead;
        return result;
    }

    std::vector<SysexMapping::ImportedPatch> patches;
    patches.reserve (read.voices.size());
    for (const auto& voice : read.voices)
        patches.push_back (SysexMapping::mapVoice (voice));
    const auto wanted = wantedNames (patches);
    // Seeded after the folder exists, so presets from an earlier import are numbered around.
    SysexMapping::UniqueNames names (namesIn (*folder, extension));

    for (size_t i = 0; i < patches.size(); ++i)
    {
        // Looked at before each voice, so a stop never interrupts a file being written and the
        // presets already written stay.
        if (progress != nullptr && progress->stop.load())
        {
            result.stopped = true;
            break;
        }

        const auto text = StateFormat::toPresetFileText (makePresetState (patches[i], stateType));
        const auto written = writeNewPreset (*folder, names, wanted[(int) i], extension, text);
        // Counts failed voices too, so the count reaches the total unless the import is stopped.
        if (progress != nullptr)
            progress->voicesDone.store ((int) i + 1);

        // A default File is writeNewPreset's mark for a voice that was not written.
        if (written.file == juce::File())
        {
            ++result.voicesNotWritten;
            result.failures.add (written.error);
            continue;
        }

        // patches was filled in the order of read.voices, so one index serves both.
        const auto& voice = read.voices[i];
        result.voices.push_back (
            {written.name, written.file, patches[i].report, voice.messageIndex, voice.bankSlot});

        // Taken from the first voice that was written, which need not be the first in the bank.
        // "Imported\Bank\01 BASS" plus the extension becomes "Imported/Bank/01 BASS".
        if (result.firstPresetName.isEmpty() && insideRoot)
            result.firstPresetName = written.file.getRelativePathFrom (presetRoot)
                                         .replaceCharacter ('\\', '/')
                                         .dropLastCharacters (extension.length());
    }

    return result;
}
} // namespace SysexImport
