#include "ui/programlook.h"

#include "ui/formathelpers.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTranslator>
#include <QtDebug>

QPalette programPalette()
{
    const QColor window(0x2b, 0x2c, 0x30);
    const QColor base(0x23, 0x24, 0x28);
    const QColor text(0xee, 0xee, 0xee);
    const QColor muted(0x88, 0x88, 0x88);
    const QColor accent(0x26, 0x87, 0xfe);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2b, 0x30));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3d, 0x41));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Link, QColor(0x5a, 0xa8, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0x9a, 0x8c, 0xff));
    // The bevel shades Fusion draws frames, separators and slider grooves with.
    palette.setColor(QPalette::Light, QColor(0x5b, 0x5d, 0x64));
    palette.setColor(QPalette::Midlight, QColor(0x46, 0x47, 0x4c));
    palette.setColor(QPalette::Mid, QColor(0x3a, 0x3b, 0x40));
    palette.setColor(QPalette::Dark, QColor(0x1d, 0x1e, 0x21));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x12));

    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, muted);
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0x2a, 0x2b, 0x2f));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0x34, 0x35, 0x39));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x3d, 0x4a, 0x5e));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, muted);
    return palette;
}

namespace {

// The style sheet's text colour also becomes a styled field's placeholder
// colour, so a hint in an empty field read as a typed value. Each line edit,
// once the style sheet has dressed it (and again whenever its palette is
// set anew), gets the palette's dimmer placeholder colour back.
class PlaceholderInk : public QObject
{
public:
    explicit PlaceholderInk(QObject* parent)
        : QObject(parent), ink_(programPalette().color(QPalette::PlaceholderText))
    {
        setObjectName(QStringLiteral("ostrevane.placeholderInk"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::PaletteChange && type != QEvent::StyleChange)
            return false;
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field)
            return false;
        QPalette palette = field->palette();
        bool changed = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (palette.color(group, QPalette::PlaceholderText) != ink_) {
                palette.setColor(group, QPalette::PlaceholderText, ink_);
                changed = true;
            }
        }
        if (changed)
            field->setPalette(palette);
        return false;
    }

private:
    // The program's palette is fixed: its placeholder colour is read once.
    const QColor ink_;
};

}  // namespace

void installProgramLook(QApplication* app)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(programPalette());
    if (!app->findChild<QObject*>(QStringLiteral("ostrevane.placeholderInk"), Qt::FindDirectChildrenOnly))
        app->installEventFilter(new PlaceholderInk(app));
    app->setStyleSheet(loadAppStyleSheet());
}

int installTranslationFiles(QCoreApplication* app, const QStringList& files)
{
    int installed = 0;
    for (const QString& file : files) {
        auto* translator = new QTranslator(app);
        if (translator->load(file) && QCoreApplication::installTranslator(translator)) {
            ++installed;
            continue;
        }
        // The language's list names catalogues that not every installation
        // ships; only one that is there and cannot be read is worth a warning.
        if (QFileInfo::exists(file))
            qWarning().noquote() << "Could not load the translation" << file;
        else
            qDebug().noquote() << "No translation at" << file;
        delete translator;
    }
    return installed;
}
