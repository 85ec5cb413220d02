// The batch command's small parts: shards from the job runner's environment,
// the report's JSON text and the progress line's text.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

#include "cli/batch_report.h"
#include "imaging/file_names.h"
#include "cli/batch_shard.h"
#include "cli/progress_line.h"

using namespace velmoran::cli;

namespace {

// Each row runs parseShard on one argument, one count and a made-up environment, then checks
// either the part it yields or a piece of the error text.
TEST(BatchShard, FromTheCommandLineAndTheJobRunner) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        std::string text;
        // Needed where the environment gives an index but no count: index 7 with 8 here is part 7
        // of 8, while 0 counts as not given and the error names --shard-count.
        std::uint64_t shardCount;
        Env env;
        // Empty means parseShard must refuse the text; errorPart is compared only then.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;  // I, N
        std::string errorPart;
    };
    // Parts count from 0, so a Slurm minimum is subtracted first: ID 4 in 1 to 4 becomes part 3 of
    // 4, and ID 11 from minimum 10 with count 3 becomes part 1 of 3.
    const Case cases[] = {
        {"given", "2/5", 0, {}, {{2, 5}}, ""},
        {"last part", "4/5", 0, {}, {{4, 5}}, ""},
        {"one past the last", "5/5", 0, {}, {}, "0 to N-1"},
        {"no parts", "0/0", 0, {}, {}, "0 to N-1"},
        {"not numbers", "a/b", 0, {}, {}, "I/N"},
        {"negative", "-1/3", 0, {}, {}, "I/N"},
        {"Slurm with a count", "auto", 0, {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {{3, 4}}, ""},
        {"Slurm counting from 1",
         "auto",
         0,
         {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
         {{3, 4}},
         ""},
        {"Slurm min and count",
         "auto",
         0,
         {{"SLURM_ARRAY_TASK_ID", "11"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
         {{1, 3}},
         ""},
        {"Slurm without the array's extent", "auto", 0, {{"SLURM_ARRAY_TASK_ID", "1"}}, {}, "SLURM_ARRAY_TASK_COUNT"},
        {"Kubernetes", "auto", 8, {{"JOB_COMPLETION_INDEX", "7"}}, {{7, 8}}, ""},
        {"Kubernetes index past the count", "auto", 8, {{"JOB_COMPLETION_INDEX", "8"}}, {}, "0 to N-1"},
        {"Kubernetes without the count", "auto", 0, {{"JOB_COMPLETION_INDEX", "0"}}, {}, "--shard-count"},
        {"no job runner", "auto", 0, {}, {}, "no job array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads the row's map instead of the process environment, so running the tests inside a
        // real job array cannot change the result.
        const Environment env = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.env.find(name);
            if (found == c.env.end()) return std::nullopt;
            return found->second;
        };
        std::string error;
        const auto shard = parseShard(c.text, c.shardCount, env, error);
        // Has to be an ASSERT: the lines below dereference the expected pair whenever a shard came
        // back.
        ASSERT_EQ(shard.has_value(), c.expected.has_value()) << error;
        if (shard) {
            EXPECT_EQ(shard->index, c.expected->first);
            EXPECT_EQ(shard->count, c.expected->second);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

TEST(BatchShard, PartsAreDisjointCoverEverythingAndAreFixed) {
    // Every path in exactly one part, parts of similar size.
    int sizes[3] = {};
    for (int i = 0; i < 3000; ++i) {
        const std::string path = "year/" + std::to_string(i % 17) + "/photo" + std::to_string(i) + ".jpg";
        int parts = 0;
        // A path in no part would never be done, and one in two parts would be done twice, so the
        // tally must end at exactly 1.
        for (std::uint64_t s = 0; s < 3; ++s)
            if (Shard{s, 3}.contains(path)) ++parts, ++sizes[s];
        EXPECT_EQ(parts, 1) << path;
    }
    // The paths and the split are both fixed, so this tolerance of 880 to 1120 cannot fail by
    // chance.
    for (int size : sizes) EXPECT_NEAR(size, 1000, 120);
    // The split is a function of the path alone: these stay where they are on
    // every machine and in every later version, or a resumed cluster run
    // would do files twice.
    EXPECT_TRUE(Shard({0, 1}).contains("anything"));
    // A changed split could still be even and disjoint and pass the checks above; only these
    // recorded parts reveal it.
    const std::pair<const char*, std::uint64_t> fixed[] = {{"a.jpg", 2}, {"2024/june/d.jpg", 1}, {"b.BMP", 1}};
    for (const auto& [path, part] : fixed) EXPECT_TRUE((Shard{part, 3}.contains(path))) << path;
}

TEST(BatchReport, LinesAreJsonWhateverTheNames) {
    ReportLine line;
    // A hex escape swallows every hex digit after it, so the character following one must not be a
    // digit or a letter from a to f.
    line.src = "dir/\"quoted\" \\ tab\there\x01.jpg";
    line.dst = std::string("out/\xff\xfe latin1 \xe9.jpg");  // not UTF-8
    line.status = "failed";
    line.reason = "line one\nline two";
    // Above 32 bits, so a narrowed counter would show, yet below 2^53, so even a JSON reader using
    // doubles keeps it exact.
    line.bytesIn = 1234567890123ull;
    line.ms = 12.345;
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(reportJson(line)), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << reportJson(line);
    EXPECT_EQ(o["src"].toString().toStdString(), line.src);
    // Bytes that are not UTF-8 come back as they were, through the escapes
    // of U+DC00 + byte that file names use for them.
    EXPECT_NE(reportJson(line).find("out/\\udcff\\udcfe latin1 \\udce9.jpg"), std::string::npos) << reportJson(line);
    // Byte 0xff travels as the lone surrogate U+DCFF, which plain UTF-8 conversion cannot turn
    // back into that byte; fileNameBytes can.
    EXPECT_EQ(velmoran::fileNameBytes(o["dst"].toString()).toStdString(), line.dst);
    EXPECT_EQ(o["reason"].toString(), "line one\nline two");
    EXPECT_EQ(o["bytes_in"].toInteger(), 1234567890123ll);
    EXPECT_DOUBLE_EQ(o["ms"].toDouble(), 12.3);
    // The reason's line break must be escaped, so that one report stays on one line.
    EXPECT_EQ(reportJson(line).find('\n'), std::string::npos);
}

TEST(ProgressLine, Text) {
    struct Case {
        ProgressFigures figures;
        std::string expected;
    };
    // Rate is files over seconds, 0.0 when no time has passed. A total still growing gets "+" and
    // no time left. Otherwise 4,000 files remaining at 50 per second give 80 s, and 999,990 at 10
    // give 99,999 s, shown as 27 h 46 min with the odd seconds dropped. Sizes step by 1024, so
    // 1536 is 1.5 KB, and outputs larger than their sources make the saving negative.
    const Case cases[] = {
        {{0, 0, false, 0, 0}, "0 / 0+ files   0.0 files/s   saved 0 B"},
        {{1204, 3072, false, 10, 5 << 20}, "1,204 / 3,072+ files   120.4 files/s   saved 5.0 MB"},
        {{1000, 5000, true, 20, 1536}, "1,000 / 5,000 files   50.0 files/s   saved 1.5 KB   1 min 20 s left"},
        {{10, 1000000, true, 1, -2048}, "10 / 1,000,000 files   10.0 files/s   saved -2.0 KB   27 h 46 min left"},
        {{7, 7, true, 2, 0}, "7 / 7 files   3.5 files/s   saved 0 B"},
    };
    for (const Case& c : cases) EXPECT_EQ(progressText(c.figures), c.expected);
}

}  // namespace
