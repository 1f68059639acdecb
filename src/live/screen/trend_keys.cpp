// The keys that change what the view shows of the trends.
#include "live/screen/trend_view.hpp"

namespace quillmoor::live::screen {

// Turns a key press into a change of the trend view, altering it in place. True means the key was
// used; on false the view is untouched, so the caller can try the key elsewhere. An open modal, a
// key that is not a character or one held with alt is turned down first.
bool applyTrendKey(TrendView& view, const platform::term::KeyEvent& key, ModalKind modal) {
    if (modal != ModalKind::None || key.kind != platform::term::KeyEvent::Kind::Key ||
        key.code != platform::term::KeyCode::Char || key.alt)
        return false;
    switch (key.rune) {
        case 't':
            // The remainder wraps the last figure round to the first, which needs the enum to run
            // from 0 without gaps.
            view.figure = static_cast<record::Figure>((static_cast<std::size_t>(view.figure) + 1) %
                                                      record::kFigureCount);
            return true;
        case 'b':
            view.style = view.style == platform::dash::SparkStyle::Blocks
                             ? platform::dash::SparkStyle::Braille
                             : platform::dash::SparkStyle::Blocks;
            return true;
        case 'x':
            view.range = !view.range;
            return true;
        case 'w':
            view.chart = !view.chart;
            return true;
        default:
            return false;
    }
}

}  // namespace quillmoor::live::screen
