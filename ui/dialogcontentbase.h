#pragma once
// Base of every dialog page that runs inside the dialog frame. The frame asks
// the page for its size, hands it the caller's record, collects the result and
// reports Ok, Cancel, Apply and Close through these hooks; a page reaches its
// enclosing frame through frameDialog(), done() and setButtonsVisible().

#include <QWidget>

class VFrameDialog;

class VDialogContentBase : public QWidget
{
    Q_OBJECT

public:
    explicit VDialogContentBase(QWidget* parent = nullptr);
    // Leaves every message-bus subscription of the page.
    ~VDialogContentBase() override;

    // The first VFrameDialog among the page's ancestors, or null.
    VFrameDialog* frameDialog() const;
    // Ends the enclosing frame's run with the code.
    void done(int code);
    void setButtonsVisible(int mask);

public slots:
    virtual void getDialogSize(int& width, int& height);
    virtual void setData(void* record);
    virtual void getParam(void* record);
    virtual void onCancel();
    virtual void onApply();
    // False keeps the dialog open.
    virtual bool onOk();
    virtual void onClose();
};
