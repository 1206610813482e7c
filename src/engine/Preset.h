// Preset files (".lmx"): a magic line, comment lines starting with "//" and invocation lines.
// Written as UTF-16 LE with a byte order mark and CR LF after every line; read in UTF-16 LE/BE,
// UTF-8 with a mark, or BOM-less UTF-8.
#pragma once

#include "uEffect.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lmd {

inline constexpr const char* kPresetMagic = "Lumenade FX Preset";

enum tPresetResult : int {
    prNotPreset = 0,   // empty, or line 1 is not the magic line
    prReadFailed = 1,  // missing, locked or unreadable
    prParseFailed = 2, // read, but some invocation line does not parse
    prOk = 3,
};

class tPresetFile {
public:
    tObjList<tEffect> Lines; // the parsed invocations in file order
    int LoadFromFile(const std::filesystem::path& fileName);
    // Reads preset text already in memory (same rules as a file's bytes).
    int LoadFromBytes(const std::string& bytes);
};

// Decodes file bytes by their byte order mark into UTF-8 lines (CR LF, CR, LF and U+2028
// break lines; a final break does not start another line).
std::vector<std::string> DecodeTextLines(const std::string& bytes);

// The bytes of a preset file for these comment lines and history entries.
std::string PresetFileBytes(const std::vector<std::string>& comments,
                            const std::vector<const tEffect*>& history);
// Writes the preset, replacing any existing file only once the new one is complete.
void WritePresetFile(const std::filesystem::path& fileName,
                     const std::vector<std::string>& comments,
                     const std::vector<const tEffect*>& history);

// The three warnings the callers give for results 0, 1 and 2.
std::string PresetResultMessage(int result, const std::string& fileName);

} // namespace lmd
