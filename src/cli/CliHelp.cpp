/*
 * Builds every text the tool prints about itself from two tables, one row per option and one per
 * command. HelpText walks both tables for the whole tool. CommandHelp takes one command row and
 * shows only the options AllowedOptions gives for that command. UsageHint gives the short reminder
 * after a usage error. Synopsis turns a command row into its one-line usage, and Wrap folds every
 * paragraph to Width columns. RunHelp is the "help" command and prints either the whole help or
 * one command's help.
 */
#include "CliHelp.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#ifndef LUMENADE_VERSION
// Used when the build defines no version, so VersionText still has a string to print.
#define LUMENADE_VERSION "unknown"
#endif
#ifndef LUMENADE_HOMEPAGE
// Left empty by default, so HelpText checks its first character and then prints no home-page line.
#define LUMENADE_HOMEPAGE ""
#endif

namespace lmd::cli {

namespace {

constexpr char Program[] = "lumenade-cli";
constexpr size_t Width = 79;       // lines end before an 80-column terminal's last column
constexpr size_t OptionWidth = 24; // the column where option texts start

// An option's row. `name` is the long form as typed, and Synopsis and CommandHelp look that same
// string up in AllowedOptions, so both places must spell each option alike.
struct tOptionHelp {
    const char* name;
    const char* value; // empty for an option without a value
    const char* text;
};

// Every option once; each command shows those it accepts, in this order.
const tOptionHelp OptionTable[] = {
    {"--seed", "N",
     "start the random generator at N (0 ... 4294967295, or a negative 32-bit number), so "
     "that random effects come out the same every time; without it the clock chooses"},
    {"--quality", "Q", "JPEG quality of the output, 0 ... 100 (default 90)"},
    {"--mix", "PERCENT", "how much of the preset's effect to keep, 0 ... 100 (default 100)"},
    {"--history", "", "print the lines that made the result on stdout, one per line"},
    {"--strip-metadata", "",
     "leave the input's EXIF and XMP (camera, date, place, title) out of the output; the "
     "colour profile stays"},
    {"--format", "EXT", "the outputs' format: jpg (default), png, tif, webp, bmp or pfm"},
    {"--jobs", "N", "work on N photos at once (default: one per processor core)"},
    {"--progress", "",
     "show on stderr how far the work has come: the percentage done of a photo, or for a batch "
     "a line as each photo is finished"},
    {"--skip-existing", "",
     "leave a photo whose output already exists, so that an interrupted run resumes"},
    {"--preset", "PRESET", "the preset file (.lmx) to apply to every INPUT"},
    {"--out", "DIR", "the folder the outputs are written to; it must exist"},
};

// A command's row. `name` is the word FindCommand compares with and that AllowedOptions is keyed
// on.
struct tCommandHelp {
    const char* name;
    const char* args; // after the options
    const char* summary;
    const char* description;
};

// This order sets the order of the synopsis lines and of the "Commands:" list in HelpText.
const tCommandHelp CommandTable[] = {
    {"apply", "INPUT OUTPUT [LINE]...", "apply invocation lines to a photo",
     "Read INPUT, run each LINE on it in turn, as Apply and Accept in the window would, and "
     "write OUTPUT. Without lines the photo is only converted to the format of OUTPUT."},
    {"preset", "INPUT PRESET OUTPUT", "apply a preset file to a photo",
     "Read INPUT, apply the preset file PRESET (.lmx) and write OUTPUT."},
    {"batch", "--preset PRESET --out DIR INPUT...", "apply a preset to many photos at once",
     "Apply PRESET to every INPUT and write DIR/NAME.EXT for each, NAME being the input's file "
     "name without its extension and EXT the --format. Each output is exactly what the preset "
     "command writes for "
     "that photo: photo k of the list, counting from 0, runs with the seed N + k (N from --seed, "
     "else from the clock), so the results do not depend on how many photos run at once. Every "
     "photo runs in a process of its own. A photo that cannot be read or written is reported "
     "on stderr and the others go on; the exit status is then 2. An input whose NAME an "
     "earlier input already has is reported and left out. The path of each output is printed "
     "on stdout when it is written."},
    {"test-presets", "FOLDER INPUT OUTDIR", "show every preset of a folder on one photo",
     "Apply every preset below FOLDER to INPUT and write original.jpg, one JPEG per preset "
     "named after it, and the page test.html showing them all into OUTDIR."},
    {"parse", "LINE...", "check invocation lines",
     "Print each LINE as the program writes it, or \"invalid: LINE\"; the exit status is 2 "
     "when a line is invalid."},
    {"list", "", "list the effects",
     "Print every registered effect in registry order, as a line with its default arguments."},
    {"help", "[COMMAND]", "show the help of a command",
     "Show the help of COMMAND, or of the whole tool."},
};

// Shown in the whole help, and in a command's help only when that command's args contain "INPUT".
constexpr char FilesText[] =
    "INPUT is a JPEG, PNG, BMP, TIFF, WebP, HEIF/HEIC/AVIF or PFM file, recognised by its "
    "contents. OUTPUT is written by its extension, in any case: .jpg, .jpeg, .jpe and .jfif as "
    "JPEG at the quality, .png as PNG, .tif and .tiff as TIFF, .webp as WebP at the quality "
    "(lossless at 100), .pfm as a Portable Float Map with the exact float planes, any other "
    "name as a 24-bit BMP. JPEG, PNG, TIFF and WebP outputs keep the input's EXIF, XMP and "
    "colour profile, with the orientation set upright. Outputs go to a temporary "
    "file that is renamed into place, so a failed run, or one stopped by Ctrl+C, never leaves a "
    "half-written or emptied file.";

// Added to a command's help only when its args contain "LINE", which holds for apply and parse.
constexpr char LinesText[] =
    "A LINE is an effect's name, its repeat count and its arguments, as \"lumenade-cli list\" "
    "prints them, for example Blur,x1,i10,i0.";

// Already laid out line by line, so HelpText appends it as it is and does not pass it through
// Wrap.
constexpr char ExitText[] =
    "Exit status:\n"
    "  0    done\n"
    "  1    usage error\n"
    "  2    a file could not be read or written, or a line or preset did not parse\n"
    "  130  stopped by Ctrl+C (143: by SIGTERM); no unfinished output was written\n";

// Fills words into lines of at most Width columns: the first starts with `first`, the others
// with `indent` spaces.
std::string Wrap(const std::string& text, const std::string& first, size_t indent) {
    // Reading with >> splits on any whitespace, so runs of spaces and line breaks in `text` vanish
    // and the paragraph is refilled from scratch.
    std::istringstream words(text);
    std::string out = first, word;
    size_t column = first.size();
    // A line that holds no word yet never breaks, so a word longer than Width sits on a line of
    // its own instead of forcing an endless break. The prefix `first` counts toward the column but
    // does not count as a word.
    bool lineEmpty = true;
    while (words >> word) {
        // The 1 is the separating space. For example, at column 75 a 4-letter word gives 75 + 1 +
        // 4 = 80 > 79, so it starts a new line at column `indent`.
        if (!lineEmpty && column + 1 + word.size() > Width) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    // Empty text still yields `first` followed by a newline.
    return out + '\n';
}

// Returns nullptr for a word that matches no row, and callers treat that as no such command.
const tCommandHelp* FindCommand(const std::string& name) {
    for (const tCommandHelp& c : CommandTable)
        if (name == c.name) return &c;
    return nullptr;
}

std::string OptionLine(const char* shortName, const std::string& longName, const char* value,
                       const char* text) {
    // A null shortName is replaced by four spaces, so long names line up under "-h, --help". For
    // example, --quality with Q gives "      --quality Q", which is 17 characters.
    std::string head = std::string("  ") + (shortName ? std::string(shortName) + ", " : "    ") +
                       longName + (*value ? std::string(" ") + value : "");
    // The head always gets at least two spaces after it, then is padded to OptionWidth. The
    // 17-character example becomes 24, so its text starts at column 24.
    head.resize(std::max(head.size() + 2, OptionWidth), ' ');
    // A head longer than 22 characters ends up past column 24, so its text moves to the next line,
    // indented to column 24.
    if (head.size() > OptionWidth)
        return head + "\n" + Wrap(text, std::string(OptionWidth, ' '), OptionWidth);
    // Wrap starts counting at the head's length, so the text's first line fits within Width
    // together with the head.
    return Wrap(text, head, OptionWidth);
}

// --help has no row in OptionTable, so every command adds this line itself, with the short form
// -h.
std::string HelpOptionLine(const char* text) {
    return OptionLine("-h", "--help", "", text);
}

// "lumenade-cli batch [--seed N] ... --preset PRESET --out DIR INPUT...": the options the
// arguments name are required, the others optional.
std::string Synopsis(const tCommandHelp& c) {
    const std::string args = c.args;
    std::string text = std::string(Program) + " " + c.name;
    for (const tOptionHelp& option : OptionTable) {
        // An option the args text names, such as batch's --preset and --out, is required and
        // appears there, so it is not repeated in brackets. The test is a substring search in
        // args.
        if (!AllowedOptions(c.name).count(option.name) ||
            args.find(option.name) != std::string::npos)
            continue;
        text += std::string(" [") + option.name +
                (*option.value ? std::string(" ") + option.value : "") + "]";
    }
    // A command with empty args, such as list, ends after its bracketed options.
    if (!args.empty()) text += " " + args;
    return text;
}

} // namespace

std::string HelpText() {
    std::string text = std::string("Usage: ") + Program + " COMMAND [OPTION]... [ARGUMENT]...\n" +
                       "Apply Lumenade's photo effects and presets to files, without a window.\n\n";
    // The six-space indent puts continuation lines past the two-space margin the first line starts
    // with.
    for (const tCommandHelp& c : CommandTable) text += Wrap(Synopsis(c), "  ", 6);
    text += "\nCommands:\n";
    for (const tCommandHelp& c : CommandTable) {
        std::string head = std::string("  ") + c.name;
        // Padding to 16 columns leaves room for the longest name, "test-presets" (12 characters),
        // after the two-space margin.
        head.resize(16, ' ');
        text += head + c.summary + "\n";
    }
    text += "\nOptions (each command takes those its line above shows):\n";
    for (const tOptionHelp& option : OptionTable)
        text += OptionLine(nullptr, option.name, option.value, option.text);
    text += HelpOptionLine("display this help and exit; after a command, that command's help");
    text += OptionLine(nullptr, "--version", "", "output version information and exit");
    // (Appended piece by piece: GCC 12 warns wrongly about "\n" + a temporary string.)
    for (const std::string& paragraph :
         {Wrap(FilesText, "", 0), Wrap(LinesText, "", 0), std::string(ExitText)})
        text.append("\n").append(paragraph);
    text += "\n";
    text += std::string("Run '") + Program + " help COMMAND' for more about one command.\n";
    // With the default empty homepage this line is left out.
    if (*LUMENADE_HOMEPAGE) text += std::string("Home page: <") + LUMENADE_HOMEPAGE + ">\n";
    return text;
}

// Returns an empty string for a word that is no command. RunHelp turns that into a usage error.
std::string CommandHelp(const std::string& command) {
    const tCommandHelp* c = FindCommand(command);
    if (!c) return {};
    // A command with no options, such as parse, list or help, gets no "[OPTION]..." in its usage
    // line, yet -h/--help is still listed below.
    const bool hasOptions = !AllowedOptions(c->name).empty();
    std::string text = std::string("Usage: ") + Program + " " + c->name +
                       (hasOptions ? " [OPTION]..." : "") + (*c->args ? " " : "") + c->args + "\n" +
                       Wrap(c->description, "", 0) + "\nOptions:\n";
    for (const tOptionHelp& option : OptionTable)
        if (AllowedOptions(c->name).count(option.name))
            text += OptionLine(nullptr, option.name, option.value, option.text);
    text += HelpOptionLine("display this help and exit");
    const std::string args = c->args;
    // apply, preset, batch and test-presets mention INPUT, so they get the file rules. apply and
    // parse mention LINE, so they get the line rule.
    if (args.find("INPUT") != std::string::npos) text.append("\n").append(Wrap(FilesText, "", 0));
    if (args.find("LINE") != std::string::npos) text.append("\n").append(Wrap(LinesText, "", 0));
    return text;
}

std::string VersionText() {
    return std::string(Program) + " (Lumenade) " + LUMENADE_VERSION + "\n" +
           "Copyright (C) 2010 Kestrelsoft.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string UsageHint(const std::string& command) {
    // An empty or unknown word, or "help" itself, gets the general usage. "-h" and "--help" are
    // looked up as help, so they get help's own synopsis.
    const tCommandHelp* c = FindCommand(command == "-h" || command == "--help" ? "help" : command);
    if (!c || command == "help")
        return std::string("Usage: ") + Program + " COMMAND [OPTION]... [ARGUMENT]...\n" + "Try '" +
               Program + " --help' for more information.\n";
    // "Usage: " is 7 characters, so wrapped lines continue under the program name.
    return Wrap(Synopsis(*c), "Usage: ", 7) + "Try '" + Program + " help " + c->name +
           "' for more information.\n";
}

int RunHelp(const tCliOptions& o) {
    // `args` holds the words after "help", and more than one is a usage error.
    if (o.args.size() > 1) throw tUsageError{"help takes one COMMAND"};
    if (o.args.empty()) {
        std::cout << HelpText();
        return 0;
    }
    const std::string text = CommandHelp(o.args[0]);
    if (text.empty()) throw tUsageError{"unknown command: " + o.args[0]};
    std::cout << text;
    return 0;
}

} // namespace lmd::cli
