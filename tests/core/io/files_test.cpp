#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/io/point_files.h"
#include "support/matrices.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace
{
class Files : public testing::Test
{
protected:
    std::string write(const std::string& name, const std::string& content) const
    {
        return folder_.write(name, content);
    }
    std::string path(const std::string& name) const { return folder_.path(name); }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempFolder folder_;
    const fs::path& dir_ = folder_.root();
};


// Loads `file` with Quendal and with the library's auto-detecting loader: both must fail,
// or both succeed with the same matrix.
void expect_loads_like_the_library(const std::string& file, const std::string& label)
{
    arma::mat expected;
    const bool library_loads = expected.load(file, arma::auto_detect);
    arma::mat got;
    bool ours_loads = true;
    try {
        got = load_matrix(file);
    } catch (const QuendalError&) {
        ours_loads = false;
    }
    EXPECT_EQ(ours_loads, library_loads) << label;
    if (library_loads && ours_loads) {
        EXPECT_TRUE(identical(got, expected)) << label << "\n" << got << "\nlibrary:\n" << expected;
    }
}

std::string load_message(const std::string& path)
{
    try {
        load_matrix(path);
    } catch (const QuendalError& e) {
        return e.what();
    }
    return "";
}
} // namespace

// Every text file of numbers loads to exactly the matrix Armadillo's auto-detecting loader
// gives, and fails exactly when it fails.
TEST_F(Files, LoadsWhatTheLibraryLoads)
{
    const char* contents[] = {
        "1 2 3\n4 5 6\n",
        "1 2 3\n4 5 6",                       // no final line feed
        "1 2 3\n4 x 6",                       // ... and that last line is bad
        "1 2 3\n4 5",                         // ... or short
        "1.5\t-2e3   3\n  4 5 6  \n",          // tabs, runs of blanks
        "1 2 3\r\n4 5 6\r\n",                   // Windows line ends
        "1 2 3\n4 5 6\n\n7 8 9\n",             // stops at the empty line
        "1 2 3\n4 5 6 7\n",                     // inconsistent: fails
        "1 2 3\n4 x 6\n",                       // not a number: fails
        "inf -inf nan\n+1 0x10 -Inf\n",         // special values, a sign, hexadecimal
        "1e400 -1e400 1e-400\n",                // out of range
        "0.1 0.2 0.30000000000000004\n712345.12 1045678.34 245.67\n",
        "1 2 3\n   \n",                         // a line of blanks is not empty
        "1 2 3\n\r\n",                          // nor is a lone carriage return
        "\n1 2 3\n",                            // an empty first line: empty matrix
        "   \n  \n",                            // only blanks: rows without columns
        "1,2,3\n4,5,6\n",                       // comma-separated
        "1, 2 ,3\n4,5,6\n",                     // spaces round the commas
        "1;2;3\n4;5;6\n",                       // semicolon-separated
        "ARMA_MAT_TXT_FN008\n2 2\n 1 2\n 3 4\n",
        "ARMA_MAT_TXT_FN008\n3 2\n 1 2\n 3 4\n 5\n", // cut short
    };
    for (const char* content : contents)
        expect_loads_like_the_library(write("case.txt", content), content);
}

// Where the library quietly reads something other than the text says (a field that is not a
// number as 0, a number followed by letters as its prefix, a short row filled with 0, a file
// it takes for binary), Quendal refuses and says where; headers and byte-order marks are skipped.
TEST_F(Files, TextIsReadAsWhatItSays)
{
    struct Case
    {
        const char* content;
        const char* result; // the refusal's reason, or "" when it loads as `rows` x `cols`
        arma::uword rows = 0, cols = 0;
    };
    const Case cases[] = {
        {"1 2 3\n4 5abc 6\n", "line 2: \"5abc\" is not a number"},
        {"1O43119.00 2 3\n", "line 1: \"1O43119.00\" is not a number"},
        {"1 2 245.62m\n", "line 1: \"245.62m\" is not a number"},
        {"1,x,3\n", "line 1: \"x\" is not a number"},
        {"1,,3\n", "line 1: a value is missing"},
        {"1,2,3\n4,5\n", "line 2 has 2 comma-separated values; the first line has 3"},
        {"1,2,3\n7,8,9,\n", "line 2 has 4 comma-separated values; the first line has 3"},
        {"712345,12 1045678,34 245,67\n", "line 1: \"12 1045678\" is not a number"},
        {"1,2;3\n", "line 1: \"1,2\" is not a number"},
        {"(1,2) 3\n", "line 1: \"(1\" is not a number"},
        {"1 2 3 ~\n", "line 1: \"~\" is not a number"},
        {"1 2 3 \xC3\xA9\n", "it is not a text file of numbers"},
        {"LASF\x01\x00\x02", "it is not a text file of numbers"},
        {"P5 #", "line 1: \"P5\" is not a number"}, // not handed to the library's image reader
        {"P5\n20000 20000\n255\n", "line 3 has 1 values; the first line has 2"},
        {"ARMA_MAT_TXT_FN008\n20000 20000\n1 2\n", "declares 20000 x 20000 values, more than the file's"},
        {"ARMA_MAT_BIN_FN008\n20000 20000\n12345678", "declares 20000 x 20000 values"},
        {"ARMA_MAT_TXT_FN008", "its header is not one"},
        {"ARMA_MAT_TXT_FN008 -202\n1 3\n 4;5;\n", "its header is not one"}, // the library reads forever
        {"x y z\n1 2 3\n4 5 6\n", "", 2, 3},
        {"x,y,z\n1,2,3\n", "", 1, 3},
        {"Easting;Northing;Height\r\n1;2;3\r\n", "", 1, 3},
        {"\xEF\xBB\xBF" "1 2 3\n", "", 1, 3},
        {"\xEF\xBB\xBF" "x,y,z\n1,2,3\n", "", 1, 3},
        {"x y z\n1 2 3\n4 5 six\n", "line 3: \"six\" is not a number"},
        {"1 2 3\n4 5 6\n\n7,8\n", "", 2, 3}, // the first line decides the separator
    };
    for (const Case& c : cases) {
        const std::string file = write("case.txt", c.content);
        const std::string message = load_message(file);
        if (*c.result) {
            EXPECT_NE(message.find(c.result), std::string::npos) << c.content << "\n" << message;
            EXPECT_EQ(message.rfind("Cannot load \"" + file + "\": ", 0), 0u) << message;
        } else {
            ASSERT_EQ(message, "") << c.content;
            const arma::mat m = load_matrix(file);
            EXPECT_EQ(m.n_rows, c.rows) << c.content;
            EXPECT_EQ(m.n_cols, c.cols) << c.content;
            EXPECT_EQ(m(c.rows - 1, 2), 3 * c.rows) << c.content;
        }
    }
}

TEST_F(Files, FailedLoadsSayWhyAndWhere)
{
    const std::string bad_count = write("dmt.xyz", "1 2 3\n4 5 6 7\n");
    EXPECT_EQ(load_message(bad_count),
              "Cannot load \"" + bad_count + "\": line 2 has 4 values; the first line has 3.");
    const std::string bad_value = write("xs.txt", "1 2 3\n4 5 6\n7 eight 9\n");
    EXPECT_EQ(load_message(bad_value),
              "Cannot load \"" + bad_value + "\": line 3: \"eight\" is not a number.");
    EXPECT_EQ(load_message(write("empty.txt", "")),
              "Cannot load \"" + path("empty.txt") + "\": the file is empty.");
    EXPECT_EQ(load_message(path("missing.txt")),
              "Cannot load \"" + path("missing.txt") + "\": No such file or directory.");
    EXPECT_EQ(load_message(dir_.string()),
              "Cannot load \"" + dir_.string() + "\": it is a folder, not a file.");
}

TEST_F(Files, SiteInTheLibrarysTextFormat)
{
    const arma::mat site{{1.5, -2, 0}, {712345.123456789, 1045678.5, 245.25}};
    const std::string file = path("site.txt");
    save_site(site, file, site_format::arma);
    const std::string text = read(file);
    EXPECT_EQ(text.substr(0, 24), "ARMA_MAT_TXT_FN008\n2 3\n ");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "   1.50000000000000e+00  -2.00000000000000e+00   0.00000000000000e+00");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_TRUE(arma::approx_equal(load_matrix(file), site, "reldiff", 1e-14));

    const arma::mat odd{{arma::datum::inf, -arma::datum::inf, arma::datum::nan}};
    save_site(odd, file, site_format::arma);
    EXPECT_EQ(read(file), "ARMA_MAT_TXT_FN008\n1 3\n" + std::string(20, ' ') + "inf" +
                              std::string(19, ' ') + "-inf" + std::string(20, ' ') + "nan\n");

    save_site(arma::mat(), file, site_format::arma);
    EXPECT_EQ(read(file), "ARMA_MAT_TXT_FN008\n0 0\n");
}

TEST_F(Files, SiteAsXyzAndCsvKeepsFullPrecisionInTheShortestForm)
{
    const arma::mat site{{0.1, 712345.12345678912, -245.25}, {1e-300, 2, 244.68}, {0.1 + 0.2, 1.0 / 3, 5e6}};
    save_site(site, path("site.xyz"), site_format::xyz);
    EXPECT_EQ(read(path("site.xyz")), "0.1 712345.1234567891 -245.25\n1e-300 2 244.68\n"
                                      "0.30000000000000004 0.3333333333333333 5000000\n");
    EXPECT_TRUE(identical(load_matrix(path("site.xyz")), site));

    save_site(site, path("site.csv"), site_format::csv);
    EXPECT_EQ(read(path("site.csv")).substr(0, 6), "x,y,z\n");
    EXPECT_TRUE(identical(load_matrix(path("site.csv")), site)); // the header line is skipped
}

TEST_F(Files, AFailedSaveLeavesTheOldFileAndNoLitter)
{
    const std::string file = write("site.xyz", "old content\n");
    EXPECT_THROW(save_site(arma::mat(2, 2, arma::fill::ones), file, site_format::xyz), QuendalError);
    EXPECT_EQ(read(file), "old content\n");

    try {
        save_site(arma::mat(1, 3), path("no-such-folder/site.txt"), site_format::arma);
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const QuendalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write \"" + path("no-such-folder/site.txt") + "\": No such file or directory.");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST(SiteFormat, ChosenByExtension)
{
    EXPECT_EQ(site_format_for("/a/b/site.xyz"), site_format::xyz);
    EXPECT_EQ(site_format_for("site.CSV"), site_format::csv);
    EXPECT_EQ(site_format_for("site.txt"), site_format::arma);
    EXPECT_EQ(site_format_for("/a.csv/site"), site_format::arma);
}

// Files big enough to be split between threads, with the awkward places far inside.
TEST_F(Files, BigFilesLoadAsTheLibraryLoadsThem)
{
    std::string base;
    for (int i = 0; i < 400000; ++i)
        base += std::to_string(712000 + i % 997) + "." + std::to_string(i % 100) + " " +
                std::to_string(1043000.25 + i) + "\t" + std::to_string(200 + (i % 31) * 0.01) + "\n";
    ASSERT_GT(base.size(), 9u << 20);
    const std::size_t middle = base.find('\n', base.size() / 2) + 1;
    const std::size_t late = base.find('\n', base.size() * 7 / 8) + 1;

    const std::string cases[] = {
        base,
        base.substr(0, base.size() - 1),                          // no final line feed
        base.substr(0, middle) + "\n" + base.substr(middle),      // stops at the empty line
        base.substr(0, late) + "1 2 3 4\n" + base.substr(late),  // a line with four values
        base.substr(0, late) + "1 x 3\n" + base.substr(late),    // not a number
        base.substr(0, middle) + "  1e2   -inf 0x1p3 \r\n" + base.substr(middle),
    };
    for (const std::string& content : cases)
        expect_loads_like_the_library(write("big.xyz", content), std::to_string(content.size()) + " bytes");

    const std::size_t line = std::count(base.begin(), base.begin() + late, '\n') + 1;
    const std::string bad = write("bad.xyz", base.substr(0, late) + "1 2 3 4\n" + base.substr(late));
    EXPECT_EQ(load_message(bad), "Cannot load \"" + bad + "\": line " + std::to_string(line) +
                                     " has 4 values; the first line has 3.");
}

TEST_F(Files, ALoadReportsProgressAndCanBeCancelled)
{
    std::string content;
    for (int i = 0; i < 600000; ++i)
        content += "712345.12 1045678.34 245.67\n";
    const std::string file = write("big.xyz", content);
    std::vector<double> heard;
    const arma::mat m = load_matrix(file, [&](double done) {
        heard.push_back(done);
        return true;
    });
    EXPECT_EQ(m.n_rows, 600000u);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));

    EXPECT_THROW(load_matrix(file, [](double) { return false; }), load_cancelled);
}

TEST_F(Files, AnEmptyLineEndsTheDataWhereverItFalls)
{
    for (int lines = 0; lines < 40; ++lines) {
        std::string content;
        for (int i = 0; i < lines; ++i)
            content += std::to_string(i % 7) + " 2.5\n";
        const arma::mat m = load_matrix(write("cut.txt", content + "\n9 9\n9 9\n"));
        EXPECT_EQ(m.n_rows, arma::uword(lines)) << lines;
    }
}

TEST_F(Files, AFileThatShrinksWhileItIsReadIsRefused)
{
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += std::to_string(i) + " 2 3\n";
    const std::string file = write("shrinking.xyz", content);
    // Another program cuts the file down once the loader has counted its lines.
    const load_progress cut_short = [&](double done) {
        if (done == 0.0)
            std::filesystem::resize_file(file, content.size() / 3);
        return true;
    };
    try {
        load_matrix(file, cut_short);
        ADD_FAILURE() << "a shortened file loaded";
    } catch (const QuendalError& e) {
        EXPECT_NE(std::string(e.what()).find("the file became shorter while it was being read"), std::string::npos)
            << e.what();
    }
}
