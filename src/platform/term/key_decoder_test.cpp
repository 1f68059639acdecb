// Key decoding: what each kind of input becomes, cut across reads, and how waiting resolves.
#include "platform/term/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quillmoor::platform::term {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

// Turns raw bytes into ASCII, two lowercase digits each, so that invalid UTF-8 and control bytes
// can be compared and read in a failure message: an Escape and '[' give "1b5b".
std::string hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    // The loop variable is unsigned because a negative plain char would widen to a negative int,
    // and %02x would then print 0xff as a run of f's cut off by the buffer rather than "ff".
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The enum's value indexes the table, so the names must stand in the order KeyCode declares them.
// A code added there needs its name at the same place here, or later keys get the wrong name and
// the last one reads past the end.
const char* codeName(KeyCode code) {
    static const char* names[] = {"char",   "up",     "down",   "right",   "left", "home", "end", "pgup",
                                  "pgdown", "insert", "delete", "backtab", "f1",   "f2",   "f3",  "f4",
                                  "f5",     "f6",     "f7",     "f8",      "f9",   "f10",  "f11", "f12"};
    return names[static_cast<int>(code)];
}

// One event as short text: "j", "alt+0x1b", "ctrl+shift+up", "paste:ab", "mouse:0+3,4", "ignored:ff".
std::string describe(const KeyEvent& e) {
    switch (e.kind) {
        case KeyEvent::Kind::Paste:
            return "paste:" + e.text;
        case KeyEvent::Kind::Ignored:
            return "ignored:" + hex(e.text);
        case KeyEvent::Kind::Mouse:
            // Column and row are printed 0-based as the event holds them, so the report "ESC [ <
            // 0;18;5 M" reads "mouse:0+17,4". A drag puts its word between the sign and the
            // column, as in "mouse:0+drag2,3".
            return "mouse:" + std::to_string(e.mouse.button) + (e.mouse.pressed ? "+" : "-") +
                   (e.mouse.motion ? "drag" : "") + std::to_string(e.mouse.col) + "," +
                   std::to_string(e.mouse.row);
        case KeyEvent::Kind::Key:
            break;
    }
    // Modifiers come in one fixed order, alt, ctrl, shift; an expected string has to list them the
    // same way to match.
    std::string out;
    if (e.alt) out += "alt+";
    if (e.ctrl) out += "ctrl+";
    if (e.shift) out += "shift+";
    if (e.code != KeyCode::Char) return out + codeName(e.code);
    // Control characters and DEL are spelled as numbers, which keeps Enter (0x0d) or Escape (0x1b)
    // visible in the output. A space is 0x20 and prints as itself.
    if (e.rune < 0x20 || e.rune == 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(e.rune));
        return out + buf;
    }
    // Encoding the rune back to UTF-8 lets a case expect the very bytes it fed, which checks the
    // decoder's bit arithmetic by a round trip.
    std::string utf8;
    char32_t c = e.rune;
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xc0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        // For U+20AC the three bytes are 0xe0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2c, that is e2 82
        // ac.
        utf8 += static_cast<char>(0xe0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        utf8 += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        utf8 += static_cast<char>(0xf0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        utf8 += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out + utf8;
}

// Feeds each read at the same moment, then lets the escape wait pass.
std::vector<std::string> decodeReads(const std::vector<std::string>& reads) {
    KeyDecoder decoder;
    const auto t = Clock::now();
    std::vector<std::string> got;
    for (const auto& r : reads)
        for (const auto& e : decoder.feed(r, t)) got.push_back(describe(e));
    // One second is far past the default wait of 25 ms, so a lone Escape or a cut sequence left by
    // the last read is resolved here. With nothing waiting, or with a paste still open, this adds
    // no events.
    for (const auto& e : decoder.timePassed(t + 1s)) got.push_back(describe(e));
    return got;
}

// Each string in `reads` is a separate feed, so where the strings are split is part of the case.
// `want` joins the events of all reads and of the final wait, and does not tell which of them
// produced an event.
struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> want;
};

TEST(KeyDecoder, DecodesEveryKindOfInput) {
    // Some expected values need working out. Three Escapes give Alt+Escape from the first two,
    // while the third waits and becomes a plain Escape. In the X10 report, byte 0xff is column 255
    // - 33 = 222, and '#' is 35 - 32 = 3, a release without a known button, reported as 0. An
    // overlong sequence is cut at 32 bytes, so "ESC [" leaves room for 30 digits in the Ignored
    // text; the remaining digits and the final byte are skipped, even when they arrive in a later
    // read.
    const Case cases[] = {
        // Characters and control keys, each key of a burst on its own.
        {{"j"}, {"j"}},
        {{"jjj"}, {"j", "j", "j"}},
        {{"\r\t\x03\x7f"}, {"0x0d", "0x09", "0x03", "0x7f"}},
        {{std::string(1, '\0')}, {"0x00"}},
        {{"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"}, {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
        // Cursor keys in both modes, Home and End as xterm, tmux and rxvt send them.
        {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, {"up", "down", "right", "left"}},
        {{"\x1bOA\x1bOB\x1bOC\x1bOD"}, {"up", "down", "right", "left"}},
        {{"\x1b[H\x1bOH\x1b[1~\x1b[7~"}, {"home", "home", "home", "home"}},
        {{"\x1b[F\x1bOF\x1b[4~\x1b[8~"}, {"end", "end", "end", "end"}},
        {{"\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[Z"}, {"pgup", "pgdown", "insert", "delete", "backtab"}},
        {{"\x1bOP\x1b[[A\x1b[15~\x1b[24~\x1b[1;2P"}, {"f1", "f1", "f5", "f12", "shift+f1"}},
        // Modifiers, and Escape in front of a key (Alt).
        {{"\x1b[1;3A\x1b[1;5D\x1b[5;3~\x1b[1;9C"}, {"alt+up", "ctrl+left", "alt+pgup", "alt+right"}},
        {{"\x1bq\x1b\r\x1b\x1b[A\x1b\xc3\xa9"}, {"alt+q", "alt+0x0d", "alt+up", "alt+\xc3\xa9"}},
        {{"\x1b\x1b"}, {"alt+0x1b"}},
        {{"\x1b\x1b\x1b"}, {"alt+0x1b", "0x1b"}},
        // The keypad in application mode types what is printed on it.
        {{"\x1bOk\x1bOm\x1bOp\x1bOM"}, {"+", "-", "0", "0x0d"}},
        // A lone Escape, once the wait has passed; Alt and a letter in one read are one key.
        {{"\x1b"}, {"0x1b"}},
        {{"\x1bj"}, {"alt+j"}},
        // Cut across reads, anywhere.
        {{"\x1b", "[", "A"}, {"up"}},
        {{"\x1b[1;", "3D"}, {"alt+left"}},
        {{"\xe2", "\x82", "\xac"}, {"\xe2\x82\xac"}},
        {{"\x1b", "j"}, {"alt+j"}},
        // Pastes: one event, whatever they hold, however cut.
        {{"\x1b[200~Ky\x1b[201~"}, {"paste:Ky"}},
        {{"a\x1b[200~x\r\x1b[A\x03", "y\x1b[2", "01~b"}, {"a", "paste:x\r\x1b[A\x03y", "b"}},
        {{"\x1b[200~\x1b[201~"}, {"paste:"}},
        {{"\x1b[201~"}, {"ignored:1b5b3230317e"}},
        // Mouse reports, SGR and X10.
        {{"\x1b[<0;18;5M\x1b[<0;18;5m\x1b[<2;1;1M"}, {"mouse:0+17,4", "mouse:0-17,4", "mouse:2+0,0"}},
        {{"\x1b[<32;3;4M\x1b[<64;1;1M"}, {"mouse:0+drag2,3", "mouse:3+0,0"}},
        {{"\x1b[M !!\x1b[M#\xff\x21"}, {"mouse:0+0,0", "mouse:0-222,0"}},
        // Undecodable bytes are ignored and decoding goes on after them.
        {{"\xff"}, {"ignored:ff"}},
        {{"\xe9"}, {"ignored:e9"}},
        {{"\xe1"}, {"ignored:e1"}},
        {{"\xe9t\xc3\xa9"}, {"ignored:e9", "t", "\xc3\xa9"}},
        {{"\xe2\x82X"}, {"ignored:e282", "X"}},
        {{"\xed\xa0\x80"}, {"ignored:ed", "ignored:a0", "ignored:80"}},
        {{"\xc0\xaf"}, {"ignored:c0", "ignored:af"}},
        {{"\x1b\xff"}, {"ignored:1bff"}},
        {{"\x1b[X\x1b[?1;2c\x1b[1;3;5A"},
         {"ignored:1b5b58", "ignored:1b5b3f313b3263", "ignored:1b5b313b333b3541"}},
        {{"\x1b[1\rj"}, {"ignored:1b5b31", "0x0d", "j"}},
        {{"\x1b[" + std::string(40, '1') + "~"}, {"ignored:1b5b" + hex(std::string(30, '1'))}},
        {{"\x1b[" + std::string(20, '1'), std::string(20, '2') + "~x"},
         {"ignored:1b5b" + hex(std::string(20, '1') + std::string(10, '2')), "x"}},
        // A cut sequence that nothing completes.
        {{"\x1b["}, {"ignored:1b5b"}},
        {{"\x1bO"}, {"alt+O"}},
        {{"\xe2\x82"}, {"ignored:e282"}},
    };
    for (const auto& c : cases) {
        // The reads are shown in hex with brackets around each, so a failing case reveals both its
        // control bytes and its cuts.
        std::string trace;
        for (const auto& r : c.reads) trace += "[" + hex(r) + "]";
        SCOPED_TRACE(trace);
        EXPECT_EQ(decodeReads(c.reads), c.want);
    }
}

TEST(KeyDecoder, APollWaitsUntilTheTickOrTheEscapeDeadlineWhicheverComesFirst) {
    const auto t = Clock::now();
    KeyDecoder idle(25ms);
    KeyDecoder waiting(25ms);
    waiting.feed("\x1b", t);  // its deadline is t + 25 ms
    struct PollCase {
        const char* name;
        // Held by reference, so the cases share the two decoders above; pollTimeout is const and
        // leaves their waiting bytes alone, which makes the order of cases irrelevant.
        const KeyDecoder& decoder;
        Clock::time_point tick;
        Clock::time_point now;
        int timeout;
    };
    // Each timeout is the time left, held at zero or more, plus one. At t + 20 ms the deadline is
    // 5 ms off, giving 6; at t + 40 ms it is 15 ms gone, giving 0 + 1.
    const PollCase cases[] = {
        {"no bytes waiting: until the tick", idle, t + 1000ms, t, 1001},
        {"the deadline before the tick", waiting, t + 1000ms, t, 26},
        {"the tick before the deadline", waiting, t + 10ms, t, 11},
        {"the deadline part-way gone", waiting, t + 1000ms, t + 20ms, 6},
        {"the deadline passed: one, never zero or less", waiting, t + 1000ms, t + 40ms, 1},
        {"the tick passed", idle, t, t + 5ms, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decoder.pollTimeout(c.tick, c.now), c.timeout);
    }
}

TEST(KeyDecoder, EscapeWaitsForItsDeadlineThenIsTheEscapeKey) {
    KeyDecoder decoder(25ms);
    const auto t = Clock::now();
    EXPECT_FALSE(decoder.deadline());
    // An Escape alone may still open a sequence or mean Alt, so feeding it yields nothing yet.
    EXPECT_TRUE(decoder.feed("\x1b", t).empty());
    ASSERT_TRUE(decoder.deadline());
    EXPECT_EQ(*decoder.deadline(), t + 25ms);
    EXPECT_TRUE(decoder.timePassed(t + 24ms).empty());
    // The deadline itself counts as passed: 24 ms resolves nothing, 25 ms does.
    auto events = decoder.timePassed(t + 25ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events[0]), "0x1b");
    EXPECT_FALSE(decoder.deadline());
    // Once resolved, a key after it is a key of its own, not Alt.
    events = decoder.feed("j", t + 30ms);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events[0]), "j");
}

TEST(KeyDecoder, EachReadPushesTheDeadlineOn) {
    KeyDecoder decoder(25ms);
    const auto t = Clock::now();
    decoder.feed("\x1b[1", t);
    decoder.feed(";5", t + 20ms);
    // The second read moved the deadline from t + 25 ms to t + 45 ms, so at t + 30 ms the cut
    // sequence is still waiting.
    EXPECT_TRUE(decoder.timePassed(t + 30ms).empty());
    auto events = decoder.feed("A", t + 40ms);
    ASSERT_EQ(events.size(), 1u);
    // The joined parameters are "1;5", and 5 - 1 = 4 is the ctrl bit.
    EXPECT_EQ(describe(events[0]), "ctrl+up");
}

TEST(KeyDecoder, FlushResolvesAtOnceButAPasteStaysOpen) {
    KeyDecoder decoder;
    const auto t = Clock::now();
    EXPECT_TRUE(decoder.feed("\x1b", t).empty());
    auto events = decoder.flush();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events[0]), "0x1b");

    // The read ends in the first four bytes of the closing bracket, which are held back from the
    // pasted text until the next read settles what they are.
    EXPECT_TRUE(decoder.feed("\x1b[200~jj\x1b[20", t).empty());
    EXPECT_TRUE(decoder.flush().empty());
    EXPECT_FALSE(decoder.deadline());  // a paste has no time limit: no byte of it turns into keys
    EXPECT_TRUE(decoder.timePassed(t + 1h).empty());
    events = decoder.feed("1~k", t);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(describe(events[0]), "paste:jj");
    EXPECT_EQ(describe(events[1]), "k");
}

TEST(KeyDecoder, APasteLongerThanItsLimitKeepsItsStartAndStillEnds) {
    KeyDecoder decoder;
    const auto t = Clock::now();
    decoder.feed("\x1b[200~", t);
    const std::string chunk(64 * 1024, 'x');
    // Sixteen chunks of 64 KiB fill the limit of 1 MiB exactly; the <= sends a seventeenth, whose
    // bytes are all dropped.
    for (std::size_t sent = 0; sent <= KeyDecoder::maxPasteBytes; sent += chunk.size())
        EXPECT_TRUE(decoder.feed(chunk, t).empty());
    // The closing bracket is searched for in the waiting bytes, not in the stored text, so a full
    // paste still ends and the q after it is a key again.
    auto events = decoder.feed("\x1b[201~q", t);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, KeyEvent::Kind::Paste);
    EXPECT_EQ(events[0].text.size(), KeyDecoder::maxPasteBytes);
    EXPECT_EQ(describe(events[1]), "q");
}

}  // namespace
}  // namespace quillmoor::platform::term
