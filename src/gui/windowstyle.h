// The program's names and its flat blue look.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>

namespace scalvo {

inline constexpr const char* kProductName = "Norvale Scalvo";
inline constexpr const char* kVersion = "v5.05";
inline constexpr const char* kApplicationTitle = "Norvale Scalvo";

// What the build really is: " (64 Bit)" on a 64-bit build.
QString EditionText();
// "Norvale Scalvo v5.05 (64 Bit)".
QString MainCaption();

// The style sheet of the whole program: flat surfaces, a deep blue frame, light panels.
QString WindowStyleSheet();
// A bold sans-serif face, the nearest installed one to the window's own.
QFont WindowFont();
// Sets the application's title, style sheet and font.
void ApplyWindowLook(QApplication& app);

}  // namespace scalvo
