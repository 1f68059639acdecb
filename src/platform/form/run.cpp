// Running a form on the controlling terminal until it closes.
#include "platform/form/run.hpp"

#include <curses.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/form/curses_keys.hpp"
#include "platform/form/view.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::platform::form {

namespace {

void paint(const Form& form, const Session& session) {
    Canvas canvas = render(form);
    for (int row = 0; row < canvas.rows; ++row) {
        for (int col = 0; col < canvas.cols; ++col) {
            const Cell& cell = canvas.at(col, row);
            if (cell.text.empty()) continue;
            wchar_t chars[CCHARW_MAX + 1] = {};
            for (std::size_t i = 0; i < cell.text.size() && i < CCHARW_MAX; ++i)
                chars[i] = static_cast<wchar_t>(cell.text[i]);
            cchar_t cc;
            setcchar(&cc, chars, session.bold(cell.role) ? A_BOLD : A_NORMAL, session.pair(cell.role),
                     nullptr);
            // The bottom-right cell reports an error because the cursor cannot move past it;
            // the cell is written all the same.
            mvwadd_wch(stdscr, row, col, &cc);
        }
    }
    if (canvas.cursor) {
        wmove(stdscr, canvas.cursor->second, canvas.cursor->first);
        curs_set(1);
    } else {
        curs_set(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void handleCode(Form& form, int code, const DynamicKeys& dynamic) {
    if (code == KEY_RESIZE) {
        form.resize(COLS, LINES);
    } else if (code == KEY_MOUSE) {
        // Reports that arrive in one read (a press and its release) come back from curses one per
        // call, newest first; replay them oldest first.
        std::vector<MouseEvent> events;
        MEVENT ev;
        while (getmouse(&ev) == OK)
            if (auto m = mouseFromState(ev.bstate, ev.x, ev.y)) events.push_back(*m);
        for (auto it = events.rbegin(); it != events.rend() && !form.closed(); ++it) form.handleMouse(*it);
    } else {
        form.handleKey(keyFromCode(code, dynamic));
    }
}

void handleEscape(Form& form, const DynamicKeys& dynamic);

// A key read on its own, outside any escape sequence.
void handleRead(Form& form, int r, wint_t ch, const DynamicKeys& dynamic) {
    if (r == KEY_CODE_YES)
        handleCode(form, static_cast<int>(ch), dynamic);
    else if (ch == 0x1B)
        handleEscape(form, dynamic);
    else
        form.handleKey(keyFromChar(static_cast<char32_t>(ch), false));
}

// Terminals send Alt held with a key as an Escape right before it; a lone Escape has nothing
// waiting after it.
void handleEscape(Form& form, const DynamicKeys& dynamic) {
    wint_t next = 0;
    nodelay(stdscr, TRUE);
    int r = wget_wch(stdscr, &next);
    nodelay(stdscr, FALSE);
    if (r == OK && (next == U'[' || next == U'O')) {
        // A control sequence curses did not recognise: read it whole so that none of it is typed.
        nodelay(stdscr, TRUE);
        CollectedSequence collected = collectSequence(std::string(1, static_cast<char>(next)), [] {
            wint_t more = 0;
            int got = wget_wch(stdscr, &more);
            if (got == OK) return SequenceRead{SequenceRead::Kind::Char, static_cast<char32_t>(more)};
            if (got == KEY_CODE_YES)
                return SequenceRead{SequenceRead::Kind::Code, static_cast<char32_t>(more)};
            return SequenceRead{};
        });
        nodelay(stdscr, FALSE);
        form.handleKey(keyFromSequence(collected.sequence));
        if (collected.leftover && !form.closed()) {
            const SequenceRead& left = *collected.leftover;
            handleRead(form, left.kind == SequenceRead::Kind::Code ? KEY_CODE_YES : OK,
                       static_cast<wint_t>(left.value), dynamic);
        }
    } else if (r == OK) {
        form.handleKey(keyFromChar(static_cast<char32_t>(next), true));
    } else if (r == KEY_CODE_YES) {
        Key alt = altKeyFromCode(static_cast<int>(next));
        if (alt.name != KeyName::None) {
            form.handleKey(alt);
        } else {
            form.handleKey({KeyName::Escape});
            if (!form.closed()) handleCode(form, static_cast<int>(next), dynamic);
        }
    } else {
        form.handleKey({KeyName::Escape});
    }
}

}  // namespace

sys::Result<std::monostate> runForm(Form& form, const SessionOptions& options) {
    using R = sys::Result<std::monostate>;
    auto opened = Session::open(options);
    if (!opened) return R::failure(opened.error());
    std::unique_ptr<Session> session = std::move(opened).value();

    DynamicKeys dynamic = lookUpDynamicKeys();
    form.resize(COLS, LINES);
    paint(form, *session);
    while (!form.closed()) {
        wint_t ch = 0;
        errno = 0;
        int r = wget_wch(stdscr, &ch);
        if (r == ERR) {
            if (errno == EINTR) continue;
            int err = errno;
            session->restore();
            return R::failure("reading the terminal: " +
                              (err ? sys::errorText(err) : std::string("end of input")));
        }
        handleRead(form, r, ch, dynamic);
        if (!form.closed()) paint(form, *session);
    }
    session->restore();
    return R::success({});
}

}  // namespace quillmoor::platform::form
