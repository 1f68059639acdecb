/*
 * Renders small forms and checks the canvas cell by cell: characters through rowText, colours
 * through a string of role letters, and the cursor position. The tests share one form and vary its
 * terminal size; typing and focus changes come before render, because a canvas is a snapshot that
 * later changes to the form do not reach. Expected positions follow from one layout, with fields
 * on rows 2, 4 and 6 and buttons on row 8, until a short terminal scrolls it.
 */
#include "platform/form/view.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/form/theme.hpp"

namespace quillmoor::platform::form {
namespace {

// Focus indexes follow the order of adding: fields are 0 to 2, buttons 3 and 4. The longest label,
// 11 characters, leads to the 12-cell label column the tests expect.
Form sampleForm(int cols, int rows) {
    Form f;
    f.setFrame(true, "define database");
    f.addField({"name", 63, false, U'*', ""});
    f.addField({"longerLabel", 63, false, U'*', ""});
    f.addField({"secret", 63, true, U'*', ""});
    f.addButton({"Save", {}});
    f.addButton({"Quit", {}});
    f.resize(cols, rows);
    return f;
}

void type(Form& f, const std::u32string& text) {
    for (char32_t c : text) f.handleKey({KeyName::Rune, c});
}

// The letters are indexed by the value of Role, so they must stay in the enum's order and grow
// with it. Both end columns are included.
std::string roleRow(const Canvas& c, int row, int from, int to) {
    std::string out;
    for (int col = from; col <= to; ++col) out += "BbTLFSX"[static_cast<int>(c.at(col, row).role)];
    return out;
}

TEST(Render, BorderTitleLabelsFieldsAndButtons) {
    Form f = sampleForm(80, 24);
    Canvas c = render(f);
    ASSERT_EQ(c.cols, 80);
    ASSERT_EQ(c.rows, 24);
    EXPECT_EQ(
        c.rowText(0), "╔define database" + [] {
            std::string s;
            for (int i = 0; i < 63; ++i) s += "═";
            return s;
        }() + "╗");
    EXPECT_EQ(c.at(0, 23).text, U"╚");
    EXPECT_EQ(c.at(79, 23).text, U"╝");
    EXPECT_EQ(c.at(40, 23).text, U"═");
    EXPECT_EQ(c.at(0, 12).text, U"║");
    EXPECT_EQ(c.at(79, 12).text, U"║");
    EXPECT_EQ(roleRow(c, 0, 0, 17), "bTTTTTTTTTTTTTTTbb");
    EXPECT_EQ(roleRow(c, 12, 0, 2), "bBB");

    // Label column 12 wide from column 2, then a 63-cell field up to column 76.
    EXPECT_EQ(c.rowText(4).substr(0, 3 + 13), "║ longerLabel ");
    EXPECT_EQ(roleRow(c, 4, 1, 15), "BLLLLLLLLLLLLFF");
    EXPECT_EQ(roleRow(c, 4, 75, 79), "FFBBb");
    EXPECT_EQ(roleRow(c, 3, 1, 20), std::string(20, 'B'));

    // Buttons on the row after the last field: label centred in 8 cells, one cell between.
    EXPECT_EQ(c.rowText(8).substr(3, 19), "   Save     Quit   ");
    EXPECT_EQ(roleRow(c, 8, 1, 19), "BSSSSSSSSBSSSSSSSSB");
}

TEST(Render, FocusedButtonAndCursor) {
    Form f = sampleForm(80, 24);
    type(f, U"ab");
    Canvas c = render(f);
    ASSERT_TRUE(c.cursor);
    EXPECT_EQ(*c.cursor, std::pair(16, 2));  // after "ab" in the field starting at column 14
    f.setFocus(3);                           // the first button
    c = render(f);
    EXPECT_FALSE(c.cursor);
    EXPECT_EQ(roleRow(c, 8, 2, 10), "XXXXXXXXB");
    EXPECT_EQ(roleRow(c, 8, 11, 18), std::string(8, 'S'));
}

TEST(Render, MaskedFieldShowsOneMarkPerCharacter) {
    Form f = sampleForm(80, 24);
    f.setFocus(2);
    type(f, U"pä ss");
    Canvas c = render(f);
    // substr counts bytes: the border is 3 bytes in UTF-8, then come 13 cells up to the field and
    // 6 of the field. The space typed is masked as well, and "ä" gives one mark despite its two
    // bytes.
    EXPECT_EQ(c.rowText(6).substr(0, 3 + 13 + 6), "║ secret      ***** ");
    EXPECT_EQ(*c.cursor, std::pair(19, 6));
}

TEST(Render, LongTextShowsItsTail) {
    Form f = sampleForm(29, 24);  // 12-cell label column, field columns 14..26
    type(f, U"abcdefghijklmnopqrst");
    Canvas c = render(f);
    // The field has 13 cells and the last is kept for the cursor, so 12 of the 20 characters show,
    // "i" to "t".
    EXPECT_EQ(c.rowText(2), "║ name        ijklmnopqrst  ║");
    EXPECT_EQ(*c.cursor, std::pair(26, 2));
}

TEST(Render, WideCharactersTakeTwoCells) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    Form f = sampleForm(80, 24);
    type(f, U"日本");
    Canvas c = render(f);
    EXPECT_EQ(c.at(14, 2).text, U"日");
    EXPECT_EQ(c.at(15, 2).text, U"");
    EXPECT_EQ(c.at(16, 2).text, U"本");
    EXPECT_EQ(*c.cursor, std::pair(18, 2));
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_CTYPE, "C");
}

TEST(Render, TitleIsCutWithAnEllipsis) {
    struct Case {
        int cols;
        std::string row0;
    };
    // The corners take two columns and the title gets the rest: 12 columns leave 10 cells, nine
    // characters and the ellipsis.
    const Case cases[] = {
        {17, "╔define database╗"},  // exactly fits
        {12, "╔define da…╗"},
        {3, "╔…╗"},
        {2, "╔╗"},
    };
    for (const auto& k : cases) EXPECT_EQ(render(sampleForm(k.cols, 5)).rowText(0), k.row0) << k.cols;
}

TEST(Render, ShortTerminalDrawsOnlyVisibleRows) {
    Form f = sampleForm(40, 8);  // content rows 2..5
    f.setFocus(3);
    // The button row would be row 8, but the last content row is 5, so focusing it scrolls the
    // form by three: "secret" moves from row 6 to row 3.
    Canvas c = render(f);
    EXPECT_EQ(c.rowText(5).substr(0, 3 + 16), "║   Save     Quit");
    EXPECT_EQ(c.rowText(3).substr(0, 3 + 7), "║ secret");
    EXPECT_EQ(c.rowText(6), "║" + std::string(38, ' ') + "║");
}

TEST(Render, TinyTerminalsDrawWhatFits) {
    for (auto [cols, rows] : {std::pair(0, 0), {1, 1}, {2, 2}, {3, 3}, {5, 30}, {80, 3}}) {
        Form f = sampleForm(cols, rows);
        f.setFocus(1);
        type(f, U"text");
        Canvas c = render(f);
        EXPECT_EQ(c.cells.size(), static_cast<std::size_t>(cols * rows)) << cols << "x" << rows;
        EXPECT_FALSE(c.cursor) << cols << "x" << rows;  // no field cell is visible
    }
    EXPECT_EQ(render(sampleForm(2, 2)).rowText(1), "╚╝");
}

}  // namespace
}  // namespace quillmoor::platform::form
