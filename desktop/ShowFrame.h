#pragma once

class QWidget;

// What a hidden window shows at the instant it is mapped again: its last
// frame, drawn by the window system itself before the program paints, so that
// the user sees the window's content as soon as it is on the screen. The
// frame is dropped at the program's own first paint after the show.
class ShowFrame
{
public:
    virtual ~ShowFrame() = default;
    // Renders the hidden `window` as it will be shown next and keeps that
    // frame for its next map.
    virtual void keep(QWidget *window) = 0;
};

// Where the window system cannot be given a frame: the window paints itself.
class NullShowFrame final : public ShowFrame
{
public:
    void keep(QWidget *) override {}
};
