// Qt's standard buttons follow the station's language, both ways.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "uikit/qt_translations.h"

namespace {

// The standard Cancel button takes its text from whichever Qt translator is installed.
QString CancelButtonText() {
    QMessageBox box;
    return box.addButton(QMessageBox::Cancel)->text();
}

TEST(QtTranslations, StandardButtonsFollowTheLanguageBothWays) {
    uikit::QtTranslations translations;
    // Follow(false) is expected to install the Chinese Qt translations.
    ASSERT_TRUE(translations.Follow(false)) << "the distribution's Qt translations are installed";
    EXPECT_EQ(CancelButtonText(), QString::fromUtf8("取消"));
    EXPECT_TRUE(translations.Follow(false)) << "again: still installed once";
    // Follow(true) switches back to English.
    EXPECT_TRUE(translations.Follow(true));
    EXPECT_EQ(CancelButtonText(), QStringLiteral("Cancel"));
}

}  // namespace
