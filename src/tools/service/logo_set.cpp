/*
 * Builds a small tool window that shows the head's LOGO keyword in an edit box and stores a new
 * one when the button is pressed. The controls start disabled. After output startup the keyword is
 * read from the link and handed to the UI through OnUi, where the window is marked ready. Pressing
 * the button runs the write as a head operation whose returned closure shows the outcome message.
 */
#include "tools/service/logo_set.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tools/service/logo_keyword.h"
#include "tools/service/service_texts.h"

namespace service {

CLogoSet::CLogoSet(std::shared_ptr<headlink::HidTransport> transport,
                   std::shared_ptr<headlink::DeviceWatcher> watcher,
                   uikit::MessagePresenter& messages, ToolOptions options, QWidget* parent)
    : ToolWindow(std::move(transport), std::move(watcher), messages, std::move(options),
                 texts::kLogoResourceTitle, texts::kLogoTitleRemoved, parent) {
    auto* label = new QLabel(QString::fromUtf8(texts::kLogoLabel), this);
    keyword_ = new QLineEdit(this);
    // The object name is the control id as decimal text, "1044".
    keyword_->setObjectName(QString::number(kIdKeyword));
    keyword_->setMinimumWidth(180);
    label->setBuddy(keyword_);
    setButton_ = new QPushButton(QString::fromUtf8(texts::kLogoSetButton), this);
    setButton_->setObjectName(QString::number(kIdSetButton));
    connect(setButton_, &QPushButton::clicked, this, &CLogoSet::OnSetLogo);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setHorizontalSpacing(10);
    layout->addWidget(label, 0, 0);
    layout->addWidget(keyword_, 0, 1);
    layout->addWidget(setButton_, 0, 2);
    layout->setColumnStretch(1, 1);
    setMinimumWidth(380);
    // The controls stay disabled until this is called with true.
    ShowControlsEnabled(false);
}

CLogoSet::~CLogoSet() { Shutdown(); }

void CLogoSet::ShowControlsEnabled(bool enabled) {
    keyword_->setEnabled(enabled);
    setButton_->setEnabled(enabled);
}

void CLogoSet::ClearHeadData() { keyword_->clear(); }

void CLogoSet::AfterOutputStartup() {
    // The read happens here, outside the OnUi closure, and only its result is copied into the
    // closure.
    const std::optional<QString> keyword = ReadLogoKeyword(Link());
    OnUi([this, keyword] {
        // The window may be closing by the time the closure runs, so its widgets are left
        // untouched.
        if (Closing()) return;
        SetReady(true);
        // A failed read leaves the box as it is rather than showing bytes that are not the head's.
        if (keyword) keyword_->setText(*keyword);
    });
}

void CLogoSet::OnSetLogo() {
    // The text is taken from the box now and copied into the operation, so the head work never
    // reads the widget.
    const QString text = keyword_->text();
    // The outer function does the head work. The function it returns only shows the message for
    // the result.
    RunHeadOperation([this, text]() -> std::function<void()> {
        const bool ok = WriteLogoKeyword(Link(), text);
        return [this, ok] { ShowMessage(QString::fromUtf8(ok ? texts::kLogoSetDone : texts::kLogoSetFailed)); };
    });
}

}  // namespace service
