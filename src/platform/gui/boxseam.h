#pragma once
// The message-box seam alone, for a dialog of our own that answers like a
// box: it is logged as a box and, when a seam answers (the in-process
// answerer, KORVAN_BOXANSWER, a platform without a screen), takes that
// reply code (BOXREPLY_...); 0 when the dialog is to be shown for real.
// unanswered: the Windows button id taken when the seam has no answer of
// its own (0: the style's default button).
#include <string>

namespace kv {

unsigned box_seam_reply(const std::string& caption, const std::string& text, unsigned style, unsigned unanswered = 0);

// The next box of exactly this text is answered with the button of that
// Windows id, once (a scripted end answers the closing question as a user
// does; that box is not logged); every other box goes its usual way.
void answer_box_once(const std::string& text, unsigned button_id);

// Takes the next entry of a comma list kept in the environment variable; the
// rest stays there, so the list is answered in turn (also by child
// processes). False when the variable is not set; a used-up list answers "".
bool next_seam_answer(const char* var, std::string* answer);

// False on the platforms without a screen ("offscreen", "minimal"), where
// nothing can be shown for real.
bool screen_available();

// Escape or the window's close button: "esc" in KORVAN_BOXANSWER, ID_ESCAPE
// from the in-process answerer. It takes Cancel, or a lone OK; a question
// without Cancel stays (logged once) and takes the next answer.
inline constexpr unsigned ID_ESCAPE = 100;

// A question without a Cancel answer (Yes/No, Abort/Retry/Ignore): Escape and
// the close button choose nothing there, the box stays until a button is pressed.
bool box_must_be_answered(unsigned style);

// The Windows id of the button a reply code (BOXREPLY_...) stands for;
// IDCANCEL for a box closed without one.
unsigned windows_id_of_reply(unsigned reply);

} // namespace kv
