// lumenade-cli batch: several photos at once, each output exactly what the preset command
// writes for that photo with the seed --seed + its position, whatever the number of jobs.
#include "CliFixture.h"

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

using namespace lmd;
using namespace lmd::test;

namespace {

class CliBatchTest : public CliTest {
protected:
    // Noise makes every output depend on its seed; the other lines on the preset's mix.
    std::string RandomPreset() {
        // Every photo runs the same three lines, so only the seed differs between photos.
        return WriteText(
            "random.lmx",
            "Lumenade FX Preset\nNoise,x1\nSaturation,x1,d1.4\nAddAndMul,x1,d0.05,d1.1\n");
    }

    std::string OutputOf(const std::string& dirName, const std::string& input) {
        // The output is the out folder plus the input's stem and ".jpg": "x/a.bmp" into "out"
        // gives dir/out/a.jpg, so inputs sharing a stem share an output.
        return (dir / dirName / fs::path(input).stem()).string() + ".jpg";
    }

    // Sorting makes the comparison independent of the order in which parallel jobs print.
    std::vector<std::string> SortedLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

} // namespace

TEST_F(CliBatchTest, OutputsMatchThePresetCommandWhateverTheJobs) {
    const std::string preset = RandomPreset();
    // c is a copy of a: only its position, and so its seed, tells their outputs apart.
    std::vector<std::string> inputs = {MakeBmp("a.bmp", 16, 12), MakeBmp("b.bmp", 40, 30), "",
                                       MakeBmp("d.bmp", 7, 5), MakeBmp("e.bmp", 33, 9)};
    // A byte copy of a, placed third so that its seed differs from a's by two.
    fs::copy_file(inputs[0], P("c.bmp"));
    inputs[2] = P("c.bmp");
    // The seeds pass 2^32 from the third photo on and wrap round.
    const uint32_t seed = 4294967294u;
    const std::vector<std::string> perPhoto = {"--quality", "70", "--mix", "60"};

    std::map<int, std::vector<std::string>> outputs; // jobs -> the outputs' bytes
    // Each job count writes into its own folder, so no run can see another's outputs.
    for (int jobs : {1, 2, 3}) {
        const std::string name = "jobs" + std::to_string(jobs);
        fs::create_directories(dir / name);
        std::vector<std::string> args = {"batch",
                                         "--jobs",
                                         std::to_string(jobs),
                                         "--seed",
                                         std::to_string(seed),
                                         "--preset",
                                         preset,
                                         "--out",
                                         P(name)};
        args.insert(args.end(), perPhoto.begin(), perPhoto.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        const tResult r = Run(args);
        // ASSERT ends the test here, since the files read below would not exist.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> expectedOut;
        for (const std::string& input : inputs) {
            expectedOut.push_back(OutputOf(name, input));
            // The bytes are kept in input order, whatever order the jobs finished in, so index k
            // means photo k for every job count.
            outputs[jobs].push_back(ReadFileBytes(OutputOf(name, input)));
        }
        std::sort(expectedOut.begin(), expectedOut.end());
        EXPECT_EQ(SortedLines(r.out), expectedOut); // each output once, as it is written
    }
    fs::create_directories(dir / "single");
    for (size_t k = 0; k < inputs.size(); ++k) {
        std::vector<std::string> args = {"preset", "--seed",
                                         std::to_string(static_cast<uint32_t>(seed + k))};
        args.insert(args.end(), perPhoto.begin(), perPhoto.end());
        // The preset command takes its inputs in the order photo, preset file, output.
        args.insert(args.end(), {inputs[k], preset, OutputOf("single", inputs[k])});
        ASSERT_EQ(Run(args).status, 0);
        const std::string single = ReadFileBytes(OutputOf("single", inputs[k]));
        for (int jobs : {1, 2, 3})
            EXPECT_TRUE(outputs[jobs][k] == single) << jobs << " jobs, photo " << k;
    }
    // Without this, a batch that ignored the seed would still pass the equality checks above.
    EXPECT_NE(outputs[1][0], outputs[1][2]); // same picture, seeds N and N + 2
}

TEST_F(CliBatchTest, BadInputsAreReportedAndTheOthersWritten) {
    const std::string preset = RandomPreset();
    fs::create_directories(dir / "out");
    const std::string a = MakeBmp("a.bmp"), b = MakeBmp("b.bmp", 9, 9);
    // "BMgarbage" starts like a BMP file but cannot be decoded; missing.bmp is never created.
    const std::string bad = WriteText("bad.bmp", "BMgarbage"), missing = P("missing.bmp");
    const tResult r = Run({"batch", "--jobs", "2", "--progress", "--seed", "5", "--preset", preset,
                           "--out", P("out"), a, bad, missing, b});
    // Status 2 reports the failed photos, while the good ones are still written.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(fs::exists(OutputOf("out", a)));
    EXPECT_TRUE(fs::exists(OutputOf("out", b)));
    EXPECT_FALSE(fs::exists(OutputOf("out", bad)));
    EXPECT_FALSE(fs::exists(OutputOf("out", missing)));
    EXPECT_NE(r.err.find("Error loading file " + bad), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error loading file " + missing), std::string::npos) << r.err;
    // One progress line per photo, numbered 1 ... 4 in the order they finish.
    std::vector<std::string> progress;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[", 0) == 0) progress.push_back(line);
    ASSERT_EQ(progress.size(), 4u) << r.err;
    for (size_t i = 0; i < progress.size(); ++i) {
        // Failed photos count too: the first line to finish starts "[1/4] ", whichever photo it
        // is.
        const std::string number = std::to_string(i + 1) + "/4] ";
        EXPECT_EQ(progress[i].substr(0, 1 + number.size()), '[' + number) << progress[i];
    }
    for (const std::string& input : {a, b})
        EXPECT_NE(r.err.find("] " + input + " -> " + OutputOf("out", input)), std::string::npos);
    for (const std::string& input : {bad, missing})
        EXPECT_NE(r.err.find("] " + input + ": failed"), std::string::npos) << r.err;
    // Without --progress, only the failures' messages.
    const tResult quiet =
        Run({"batch", "--seed", "5", "--preset", preset, "--out", P("out"), a, bad});
    EXPECT_EQ(quiet.status, 2);
    EXPECT_EQ(quiet.err.find("["), std::string::npos) << quiet.err;
}

TEST_F(CliBatchTest, SkipExistingLeavesOutputsThatExist) {
    const std::string preset = RandomPreset();
    fs::create_directories(dir / "out");
    const std::string a = MakeBmp("a.bmp"), b = MakeBmp("b.bmp", 9, 9);
    // A file that is not a JPEG, so a rewrite can be told from a skip.
    WriteText("out/a.jpg", "precious");
    tResult r = Run({"batch", "--skip-existing", "--progress", "--seed", "1", "--preset", preset,
                     "--out", P("out"), a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(OutputOf("out", a)), "precious");
    EXPECT_TRUE(fs::exists(OutputOf("out", b)));
    EXPECT_NE(r.err.find(a + ": skipped, " + OutputOf("out", a) + " exists"), std::string::npos)
        << r.err;
    // Only the photo actually written is listed on stdout.
    EXPECT_EQ(r.out, OutputOf("out", b) + "\n");
    // Without it the output is written again.
    r = Run({"batch", "--seed", "1", "--preset", preset, "--out", P("out"), a, b});
    EXPECT_EQ(r.status, 0);
    // FF D8 FF is how a JPEG file begins, so "precious" has been overwritten.
    EXPECT_EQ(ReadFileBytes(OutputOf("out", a)).substr(0, 3), "\xFF\xD8\xFF");
}

TEST_F(CliBatchTest, TwoInputsWithOneOutputNameWriteTheFirstOnly) {
    const std::string preset = RandomPreset();
    fs::create_directories(dir / "x");
    fs::create_directories(dir / "y");
    fs::create_directories(dir / "out");
    // Both inputs have the stem "a" and so map to out/a.jpg.
    const std::string first = MakeBmp("x/a.bmp", 10, 10), second = MakeBmp("y/a.bmp", 20, 5);
    // With one or two jobs alike, the first input in argument order keeps the name.
    for (const char* jobs : {"1", "2"}) {
        const tResult r = Run({"batch", "--jobs", jobs, "--seed", "3", "--preset", preset, "--out",
                               P("out"), first, second});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(second), std::string::npos) << r.err;
        // The first photo is position 0, so its batch seed is 3 + 0, the same as this single run.
        ASSERT_EQ(Run({"preset", "--seed", "3", first, preset, P("first.jpg")}).status, 0);
        EXPECT_EQ(ReadFileBytes(OutputOf("out", first)), ReadFileBytes(P("first.jpg"))) << jobs;
    }
}

TEST_F(CliBatchTest, PresetAndFolderFailuresStopBeforeAnyPhoto) {
    fs::create_directories(dir / "out");
    const std::string a = MakeBmp("a.bmp");
    // The preset file does not exist; the check below shows that no photo was written before the
    // tool gave up.
    tResult r = Run({"batch", "--preset", P("none.lmx"), "--out", P("out"), a});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("none.lmx"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    // A missing out folder is reported rather than created.
    r = Run({"batch", "--preset", RandomPreset(), "--out", P("nowhere"), a});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Not a folder: " + P("nowhere")), std::string::npos) << r.err;
}
