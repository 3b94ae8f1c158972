# Rewrites the plug-in description that JUCE's LV2 helper writes into the bundle:
#  - the maintainer's homepage and e-mail lines, written as "<>" when the plug-in names none, are
#    left out: an empty link resolves to the description file itself;
#  - a choice's menu entries carry the value that selects them: its index, as the parameter's
#    range runs from 0 to the number of choices less one (JUCE 7.0.5 writes i / (n - 1) there,
#    so a host showing "8" for the algorithm would send 1.0 and select "2");
#  - bounds, defaults and menu values are written as decimals, as the parameters are floats;
#  - the licence is named.
#   cmake -D TTL_FILE=<bundle>/dsp.ttl -D LICENSE_URI=<uri> -P TidyLv2Description.cmake
cmake_minimum_required(VERSION 3.22)
file(READ "${TTL_FILE}" ttl)
set(tidy "${ttl}")

string(REGEX REPLACE "[ \t]*foaf:(homepage|mbox) <> ;\n" "" tidy "${tidy}")

# Each menu's values in order, counted from 0: every "rdf:value" belongs to a scale point, and a
# parameter's scale points follow one another in one "lv2:scalePoint" list.
set(rest "${tidy}")
set(tidy "")
while(TRUE)
    string(FIND "${rest}" "lv2:scalePoint " list_start)
    if(list_start EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${list_start} head)
    string(APPEND tidy "${head}")
    string(SUBSTRING "${rest}" ${list_start} -1 rest)
    # The list ends where the parameter's description does: "]" then " ." at the end of a line.
    string(FIND "${rest}" "] .\n" list_end)
    if(list_end EQUAL -1)
        message(FATAL_ERROR "${TTL_FILE}: a scale point list without an end")
    endif()
    string(SUBSTRING "${rest}" 0 ${list_end} points)
    string(SUBSTRING "${rest}" ${list_end} -1 rest)

    set(index 0)
    set(numbered "")
    while(TRUE)
        string(FIND "${points}" "rdf:value " at)
        if(at EQUAL -1)
            break()
        endif()
        math(EXPR after "${at} + 10")
        string(SUBSTRING "${points}" 0 ${after} before)
        string(SUBSTRING "${points}" ${after} -1 points)
        string(REGEX REPLACE "^[^ \t\n;]+" "" points "${points}")
        string(APPEND numbered "${before}${index}.0")
        math(EXPR index "${index} + 1")
    endwhile()
    string(APPEND tidy "${numbered}${points}")
endwhile()
string(APPEND tidy "${rest}")

string(REGEX REPLACE "(lv2:(default|minimum|maximum) -?[0-9]+)([ \t;\n])" "\\1.0\\3" tidy "${tidy}")

if(LICENSE_URI AND NOT tidy MATCHES "doap:license")
    string(REPLACE "\tdoap:description " "\tdoap:license <${LICENSE_URI}> ;\n\tdoap:description " tidy "${tidy}")
endif()

if(NOT tidy STREQUAL ttl)
    file(WRITE "${TTL_FILE}" "${tidy}")
endif()
