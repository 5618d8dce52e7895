// An answer's pieces and the scripts that carry them to the page, read back by node, whose
// engine reads string literals as the page's does.

#include "answer_script.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using gas_platform_gtk::answer_script;
using gas_platform_gtk::piece_end;

std::vector<std::string> pieces_of(const std::string& text, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t from = 0; from < text.size();) {
        // piece_end must return an offset past `from` while text remains, as the loop moves on
        // only by setting `from` to it.
        const std::size_t end = piece_end(text, from, size);
        out.push_back(text.substr(from, end - from));
        from = end;
    }
    return out;
}

TEST(AnswerPieces, NeverEndInsideACharacter) {
    // Cyrillic (2 bytes), a euro sign (3), an emoji (4), between ASCII.
    const std::string text = "[{\"name\":\"Трасса № 1 €5 \xF0\x9F\x9A\x80 конец\",\"lines\":[[37.5,55.7]]}]";
    // The sizes run from one byte, less than most of these letters take, to one byte past the
    // whole text, where a single piece holds everything.
    for (std::size_t size = 1; size <= text.size() + 1; ++size) {
        std::string joined;
        for (const std::string& piece : pieces_of(text, size)) {
            EXPECT_FALSE(piece.empty());
            EXPECT_TRUE(g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) << size;
            // A character wider than the size travels whole: at size 1 the euro sign is a piece of
            // three bytes, which passes because it counts as one character.
            EXPECT_TRUE(piece.size() <= size || g_utf8_strlen(piece.data(), static_cast<gssize>(piece.size())) == 1)
                << "size " << size << ": a piece longer than its size holds one character";
            joined += piece;
        }
        EXPECT_EQ(joined, text) << size;
    }
}

// A start at the end gives the end back, and a size reaching past the text is cut to its length:
// from 1 with size 100 gives 3, not 101.
TEST(AnswerPieces, EndAtTheTextsEnd) {
    EXPECT_EQ(piece_end("abc", 3, 2), 3u);
    EXPECT_EQ(piece_end("abc", 1, 100), 3u);
    EXPECT_EQ(piece_end("", 0, 4), 0u);
}

// Each text, carried by its script, as node reads it back (hex of its UTF-8 bytes).
std::vector<std::string> read_back(const std::vector<std::string>& texts) {
    // The process number keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("gas-answer-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so the script is fully on disk before node opens it.
        std::ofstream js(dir / "read.js", std::ios::binary);
        js << "const got = [];\nconst window = { __gasShellPiece: (t, s) => got.push([t, s]), "
              "__gasShellAnswer: (t, s) => got.push([t, s]) };\n";
        // Even indexes go through the piece function and odd ones through the answer function,
        // with numbers counting up from 7.
        for (std::size_t i = 0; i < texts.size(); ++i)
            js << answer_script(i % 2 ? "__gasShellAnswer" : "__gasShellPiece", 7 + i, texts[i]) << "\n";
        // Hex keeps a text with line feeds on one output line, so a line read back matches one
        // text.
        js << "for (const [t, s] of got) console.log(t + ' ' + Buffer.from(s, 'utf8').toString('hex'));\n";
    }
    std::vector<std::string> out;
    // Node's error output joins the lines read, so the count check in the test can show its first
    // line.
    const std::string command = "node " + (dir / "read.js").string() + " 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[1 << 16];
        while (std::fgets(line, sizeof line, p)) out.emplace_back(line);
        pclose(p);
    }
    std::filesystem::remove_all(dir);
    return out;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from giving a negative index: 0xD0 becomes "d0".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(AnswerScript, CarriesTheTextByteForByte) {
    const std::vector<std::string> texts = {
        R"({"kind":"added","track":{"name":"Трасса \"Север\"","source":"C:\\Трассы\\Север.kmz"}})",
        "line\nfeed\r\nand tab\t",
        "\xE2\x80\xA8 and \xE2\x80\xA9 (line and paragraph separators) </script> ${x} `tick`",
        "",
        "\\\\\"\"",
    };
    const std::vector<std::string> got = read_back(texts);
    // This must stop the test on a mismatch, since the loop below indexes `got` by the positions
    // of `texts`.
    ASSERT_EQ(got.size(), texts.size()) << (got.empty() ? "node printed nothing" : got.front());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(got[i], std::to_string(7 + i) + " " + hex(texts[i]) + "\n") << texts[i];
}

}  // namespace
