/*
 * Provides the start page and the play page as bare styled frames whose content comes from a
 * builder that other code stores in contentBuilder(). The first show event runs that builder, so
 * it has to be connected before the page is first shown.
 */
#include "shell/pages.h"

#include <QDebug>

namespace {

// The flag is set before the builder runs, so a show event raised while building does not build
// twice. A missing builder also uses up the one attempt: connecting it later changes nothing for
// this page.
template <class Page>
void buildOnce(Page* page, bool& built, const std::function<void(Page*)>& builder, const char* what)
{
    if (built)
        return;
    built = true;
    if (!builder) {
        qInfo() << what << "has no content builder connected; the page shows its empty frame";
        return;
    }
    builder(page);
}

}  // namespace

std::function<void(StartPageWidget*)>& StartPageWidget::contentBuilder()
{
    static std::function<void(StartPageWidget*)> builder;
    return builder;
}

StartPageWidget::StartPageWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("StartPageWidget"));
    setStyleSheet(QStringLiteral("QFrame#StartPageWidget{background:#1d1d1d;}"));
}

void StartPageWidget::showEvent(QShowEvent* event)
{
    buildOnce<StartPageWidget>(this, m_built, contentBuilder(), "Start page");
    QFrame::showEvent(event);
}

std::function<void(PlayPageWidget*)>& PlayPageWidget::contentBuilder()
{
    static std::function<void(PlayPageWidget*)> builder;
    return builder;
}

PlayPageWidget::PlayPageWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PlayPageWidget"));
    setStyleSheet(QStringLiteral("QFrame#PlayPageWidget{background:#1d1d1d;}"));
}

void PlayPageWidget::showEvent(QShowEvent* event)
{
    buildOnce<PlayPageWidget>(this, m_built, contentBuilder(), "Play page");
    QFrame::showEvent(event);
}
