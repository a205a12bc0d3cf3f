// For a person at a terminal: GoogleTest's console printer, with control
// characters in failure messages spelt out instead of sent raw (in the
// names of files that vyrn made, line feeds and tabs too), so that
// nothing a vyrn wrote can retitle the window, clear the screen or draw a
// line that looks like the report's own. The XML and JSON reports are
// written by listeners of their own and keep every message exactly.
#ifndef PFR_SUITE_VISIBLE_PRINTER_H_
#define PFR_SUITE_VISIBLE_PRINTER_H_

namespace pfr {

// Puts the wrapper in place of GoogleTest's default console printer. Call
// once, after InitGoogleTest and before RUN_ALL_TESTS.
void show_control_characters_visibly();

}  // namespace pfr

#endif  // PFR_SUITE_VISIBLE_PRINTER_H_
