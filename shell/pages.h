#pragma once
// The two pages of the main window's page area: the start page (recent
// projects) and the play page (canvases and panels). Their content is
// plugged in by the code that builds it, through the hooks below; a page
// without content shows its empty frame.

#include <QFrame>

#include <functional>

class StartPageWidget : public QFrame
{
    Q_OBJECT

public:
    // Fills the page once, on its first showing.
    static std::function<void(StartPageWidget*)>& contentBuilder();

    explicit StartPageWidget(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_built = false;
};

class PlayPageWidget : public QFrame
{
    Q_OBJECT

public:
    static std::function<void(PlayPageWidget*)>& contentBuilder();

    explicit PlayPageWidget(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_built = false;
};
