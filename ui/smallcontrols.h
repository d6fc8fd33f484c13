#pragma once
// Small reusable widgets: a row of buttons identified by their "buttonID"
// property, a label that reports clicks with a payload text and shows hover and
// selection colours, and a combo box that reports focus loss and runs
// callbacks around its popup.

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

class VButtonGroup : public QWidget
{
    Q_OBJECT

public:
    using Callback = void (*)(int id, void* context);

    explicit VButtonGroup(QWidget* parent = nullptr);

    void addButton(QAbstractButton* button);
    // Qt alignment flags: 1 left, 2 right, 4 centred; applied at the next resize.
    void setAlignment(int alignment);
    void setCallback(Callback callback, void* context);
    QAbstractButton* button(int id) const;
    // Buttons whose id shares a bit with mask get state, the others its opposite.
    void setButtonChecked(int mask, bool state);

public slots:
    void onBtnClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QAbstractButton*> m_buttons;
    int m_alignment = 1;
    int m_totalWidth = 0;
    int m_totalHeight = 0;
    int m_spacing = 15;
    Callback m_callback = nullptr;
    void* m_context = nullptr;
};

// Posts a resize event with the widget's current size as new and old size.
void sendResizeEvent(QWidget* widget);

class VClickedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit VClickedLabel(QWidget* parent = nullptr);

    void setPayload(const QString& payload) { m_payload = payload; }
    QString payload() const { return m_payload; }
    void setItem(void* item) { m_item = item; }
    void* item() const { return m_item; }
    void setSelectedStyle(bool selected);
    bool isSelected() const { return m_selected; }

signals:
    void clicked(const QString& text);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_payload;
    void* m_item = nullptr;
    bool m_selected = false;
};

class VComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VComboBox(QWidget* parent = nullptr);
    ~VComboBox() override;

    void showPopup() override;
    void hidePopup() override;

    std::function<void()> showPopupCallback;
    std::function<void()> hidePopupCallback;

signals:
    void focusOut();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
