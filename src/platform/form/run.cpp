// Running a form on the controlling terminal until it closes.
#include "platform/form/run.hpp"

#include <curses.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/form/keys.hpp"
#include "platform/form/view.hpp"
#include "platform/sys/exit.hpp"
#include "platform/term/key_decoder.hpp"
#include "platform/term/signal_pipe.hpp"
#include "platform/term/window_size.hpp"

namespace quillmoor::platform::form {

namespace {

// Redraws every cell into stdscr on each call; curses compares that with what the screen already
// shows and sends only the differences.
void paint(const Form& form, const Session& session) {
    Canvas canvas = render(form);
    for (int row = 0; row < canvas.rows; ++row) {
        for (int col = 0; col < canvas.cols; ++col) {
            const Cell& cell = canvas.at(col, row);
            // The right half of a wide character has empty text. Its left half already covers both
            // columns, and writing here would destroy it.
            if (cell.text.empty()) continue;
            // One element longer than curses accepts and zeroed, so the string setcchar reads is
            // terminated even when full. Combining marks beyond CCHARW_MAX are dropped.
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
    // Placed after the drawing loop, because adding cells moves the curses cursor. The canvas
    // stores (column, row) while wmove takes row first.
    if (canvas.cursor) {
        wmove(stdscr, canvas.cursor->second, canvas.cursor->first);
        curs_set(1);
    } else {
        curs_set(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
}

// Stops at the moment the form closes and drops the rest of the batch, so a second Enter in the
// same read cannot press a button again.
void handle(Form& form, const std::vector<term::KeyEvent>& events) {
    for (const auto& event : events) {
        if (auto mouse = mouseFromEvent(event)) {
            form.handleMouse(*mouse);
        } else {
            for (const Key& key : keysFromEvent(event)) {
                if (form.closed()) return;
                form.handleKey(key);
            }
        }
        if (form.closed()) return;
    }
}

// The terminal's new size, told to curses and to the form.
void resize(Form& form, int fd) {
    // An unknown or zero size leaves curses as it was. The form then takes COLS and LINES either
    // way, so the two agree on the size.
    if (const auto size = term::windowSize(fd); size && size.value().rows > 0 && size.value().columns > 0)
        resizeterm(size.value().rows, size.value().columns);
    form.resize(COLS, LINES);
}

// Reads and decodes the terminal's bytes until the form closes; the reason when reading fails.
// The terminal library only draws: its own key reading is never used.
std::optional<std::string> readKeys(Form& form, const Session& session) {
    auto watcher = term::SignalPipe::start({SIGWINCH});
    if (!watcher) return watcher.error();
    term::KeyDecoder decoder;
    const int fd = session.fd();
    form.resize(COLS, LINES);
    paint(form, session);
    while (!form.closed()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {watcher.value()->fd(), POLLIN, 0}};
        int wait = -1;
        // Without a deadline poll waits indefinitely. Rounding up avoids waking just before the
        // deadline and spinning: 0.4 ms left becomes 1. A deadline 3 ms past becomes 0, since a
        // negative wait would block.
        if (auto due = decoder.deadline())
            wait = static_cast<int>(std::max<long long>(
                0,
                std::chrono::ceil<std::chrono::milliseconds>(*due - term::KeyDecoder::Clock::now()).count()));
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) return sys::errorText(errno);
        bool changed = false;
        if (ready > 0 && fds[1].revents != 0) {
            // Drained before the size is read, so a change arriving in between wakes the next
            // poll; left undrained, the pipe would end every wait at once.
            watcher.value()->drain();
            resize(form, fd);
            changed = true;
        }
        // A lone Escape whose wait is over is the Escape key.
        if (auto settled = decoder.timePassed(term::KeyDecoder::Clock::now()); !settled.empty()) {
            handle(form, settled);
            changed = true;
        }
        // An expired Escape has been handled by now and may have closed the form. Any event
        // counts, POLLHUP and POLLERR included, so a hang-up reaches read and ends the loop there.
        if (!form.closed() && ready > 0 && fds[0].revents != 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) return std::string("end of input");
            if (n < 0 && errno != EINTR && errno != EAGAIN) return sys::errorText(errno);
            if (n > 0) {
                handle(form, decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                                          term::KeyDecoder::Clock::now()));
                changed = true;
            }
        }
        // One repaint covers everything handled in this round, and a closed form is not drawn
        // again.
        if (changed && !form.closed()) paint(form, session);
    }
    return std::nullopt;
}

}  // namespace

sys::Result<std::monostate> runForm(Form& form, const SessionOptions& options) {
    using R = sys::Result<std::monostate>;
    auto opened = Session::open(options);
    if (!opened) return R::failure(opened.error());
    std::unique_ptr<Session> session = std::move(opened).value();

    // Both outcomes restore the terminal before the result is built. A hang-up, for example, comes
    // back as "reading the terminal: end of input".
    std::optional<std::string> failed = readKeys(form, *session);
    if (failed) {
        session->restore();
        return R::failure("reading the terminal: " + *failed);
    }
    session->restore();
    return R::success({});
}

}  // namespace quillmoor::platform::form
