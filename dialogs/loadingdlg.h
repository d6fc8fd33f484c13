#pragma once
// The busy overlay: a frameless, translucent window over the whole main
// window, dimmed by a black layer, with a small black box in its centre that
// shows an animated busy picture and one line of text. The main window owns
// one, made with it as parent, and wraps its long operations in start() and
// finish(). The geometry is taken from the main window at each start.
//
// On an X screen without a compositing manager a translucent window would
// show black instead of what lies beneath it; there the overlay paints a
// picture of the main window taken at start under its dimming layer.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QMovie;

class VLoadingDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kOverlayAlpha = 100;

    explicit VLoadingDlg(QWidget* parent = nullptr);
    ~VLoadingDlg() override;

    void setText(const QString& text);
    QString text() const;
    // Shows the overlay over the main window's current geometry (not modal)
    // and runs the animation; again while shown, it only takes the geometry anew.
    void start();
    // Hides the overlay and pauses the animation. The animation does not run
    // before the first start().
    void finish();

    QMovie* movie() const { return m_movie; }
    // The window the overlay covers: its parent's window.
    QWidget* coveredWindow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMovie* m_movie = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_picture = nullptr;
    // The covered window as it was at start, where translucency does not work.
    QPixmap m_backdrop;
};
