#pragma once

// The three addresses the program opens: the author's mail and home page (the
// About box's links) and the program's own page (the main window's link).
inline constexpr char AuthorEmailAddress[] = "author@example.org";
inline constexpr char AuthorHomePageUrl[] = "https://example.org/author/";
inline constexpr char ProgramPageUrl[] = "https://tavolin.example.org/";
