// Camera windows: device list, Open, Snapshot and the files the frames become.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "camera/capture_video.h"
#include "camera/video_dialog.h"
#include "camera_fixture.h"

namespace cameratest {
namespace {

using camera::CVideoDialog;

// Byte order is blue, green, red, matching Bgr, so kBlue starts with 0xFF.
const Bgr kBlue{0xFF, 0x00, 0x00}, kGreen{0x00, 0xFF, 0x00}, kRed{0x00, 0x00, 0xFF};

struct CameraWindowTest : CameraFixture {
    std::unique_ptr<CVideoDialog> Window() {
        // Every window gets the fixture's presenter, backend and grabber, so windows share one
        // snapshot counter and one pending request.
        auto window = std::make_unique<CVideoDialog>(messages, nullptr, backend, grabber);
        window->show();
        return window;
    }
    static void Press(CVideoDialog& window, int id) {
        // Buttons are found by an object name equal to their numeric id.
        window.findChild<QPushButton*>(QString::number(id))->click();
    }
    // Frames of this window's capture, from the streaming thread; waits until a snapshot shows.
    void Stream(CVideoDialog& window, std::vector<QVideoFrame> frames) {
        // One event pass after the join lets work posted to the GUI thread by the frames run.
        Deliver(window.Capture().Sink(), std::move(frames));
        QApplication::processEvents();
    }
};

TEST_F(CameraWindowTest, SnapshotSavesTheNextFrameOnce) {
    auto window = Window();
    Press(*window, camera::kIdOpen);
    ASSERT_TRUE(window->Capture().Running());

    Press(*window, camera::kIdSnapshot);
    Press(*window, camera::kIdSnapshot);  // twice before a frame: still one file
    // Two frames are sent, so the file proves that only the first frame after the request was
    // saved.
    Stream(*window, {SolidFrame(3, 2, kBlue), SolidFrame(3, 2, kGreen)});

    EXPECT_EQ(Snapshots(), QStringList{"grab0.bmp"});
    EXPECT_EQ(ReadAll(InFolder("grab0.bmp")), SolidBitmap(3, 2, kBlue));
    EXPECT_EQ(grabber.Counter(), 1);
    // The first frame consumes the request; the second frame finds none.
    EXPECT_FALSE(grabber.SnapshotRequested());
    // The status label appears later than the file, so the test waits for it instead of checking
    // once.
    ASSERT_TRUE(Pump([&] { return window->SnapshotStatus()->isVisible(); }));
    EXPECT_TRUE(window->SnapshotStatus()->toolTip().contains(QDir::toNativeSeparators(InFolder("grab0.bmp"))));
}

TEST_F(CameraWindowTest, PressWithoutCaptureSavesFirstFrameOfALaterOpen) {
    auto window = Window();
    Press(*window, camera::kIdSnapshot);
    // Without a running capture nothing is written, yet the request stays pending for the later
    // Open.
    EXPECT_TRUE(Snapshots().isEmpty());

    Press(*window, camera::kIdOpen);
    Stream(*window, {SolidFrame(4, 4, kRed), SolidFrame(4, 4, kGreen)});
    EXPECT_EQ(Snapshots(), QStringList{"grab0.bmp"});
    EXPECT_EQ(ReadAll(InFolder("grab0.bmp")), SolidBitmap(4, 4, kRed));
}

TEST_F(CameraWindowTest, NumbersContinueAcrossWindowsAndOverwriteOldFiles) {
    QFile old(InFolder("grab1.bmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // An existing, longer grab1.bmp must neither be skipped by the numbering nor leave its tail
    // behind, which the byte comparison below checks.
    old.write(QByteArray(5000, 'x'));  // from an earlier run
    old.close();

    auto first = Window();
    auto second = Window();
    Press(*first, camera::kIdOpen);
    Press(*second, camera::kIdOpen);
    // Presses alternate first, second, first, and the names run grab0 to grab2, so numbering
    // belongs to the shared grabber, not to a window.
    for (auto* window : {first.get(), second.get(), first.get()}) {
        Press(*window, camera::kIdSnapshot);
        Stream(*window, {SolidFrame(2, 2, kGreen)});
    }
    EXPECT_EQ(Snapshots(), (QStringList{"grab0.bmp", "grab1.bmp", "grab2.bmp"}));
    EXPECT_EQ(ReadAll(InFolder("grab1.bmp")), SolidBitmap(2, 2, kGreen));
    EXPECT_EQ(grabber.Counter(), 3);
}

// Two windows deliver at once; one press still saves exactly one frame.
TEST_F(CameraWindowTest, OnePressOneFileWithSeveralCamerasStreaming) {
    auto first = Window();
    auto second = Window();
    Press(*first, camera::kIdOpen);
    Press(*second, camera::kIdOpen);
    // Each round streams ten frames from two threads at once. The test does not check which
    // window's frame was saved, only that every press yields exactly one file.
    for (int press = 0; press < 20; ++press) {
        Press(*first, camera::kIdSnapshot);
        std::thread a([&] { for (int i = 0; i < 5; ++i) first->Capture().Sink()->setVideoFrame(SolidFrame(2, 2, kRed)); });
        std::thread b([&] { for (int i = 0; i < 5; ++i) second->Capture().Sink()->setVideoFrame(SolidFrame(2, 2, kBlue)); });
        a.join();
        b.join();
    }
    EXPECT_EQ(grabber.Counter(), 20);
    EXPECT_EQ(Snapshots().size(), 20);
}

TEST_F(CameraWindowTest, UnwritableProgramFolderSavesInPicturesAndSaysWhere) {
    grabber.SetFolder(InFolder("installed-read-only"));  // cannot be created in: a missing folder
    auto window = Window();
    Press(*window, camera::kIdOpen);
    Press(*window, camera::kIdSnapshot);
    Stream(*window, {SolidFrame(2, 2, kBlue)});

    // The fallback keeps the same name, grab0.bmp, inside the pictures folder.
    const QString saved = QDir(pictures.path()).filePath("grab0.bmp");
    EXPECT_EQ(ReadAll(saved), SolidBitmap(2, 2, kBlue));
    ASSERT_TRUE(Pump([&] { return window->SnapshotStatus()->isVisible(); }));
    EXPECT_TRUE(window->SnapshotStatus()->toolTip().contains("not writable"));
    EXPECT_TRUE(window->SnapshotStatus()->toolTip().contains(QDir::toNativeSeparators(saved)));

    // An ordinary file named blocker makes blocker/pictures impossible to create, so neither
    // folder can take the snapshot.
    QFile blocker(InFolder("blocker"));  // a file where the fallback folder would have to be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    grabber.SetFallbackFolder(InFolder("blocker/pictures"));  // no file anywhere: said so, number used
    Press(*window, camera::kIdSnapshot);
    Stream(*window, {SolidFrame(2, 2, kBlue)});
    ASSERT_TRUE(Pump([&] { return window->SnapshotStatus()->toolTip().contains("could not be saved"); }));
    // The number is used up even though no file was written.
    EXPECT_EQ(grabber.Counter(), 2);
}

TEST_F(CameraWindowTest, DeviceWithoutNameIsLeftOutAndEntriesOpenTheirOwnDevice) {
    // The nameless device is dropped, so list index 1 maps to cam-c, not cam-b.
    backend->devices = {{"cam-a", "Top camera"}, {"cam-b", ""}, {"cam-c", "Side camera"}};
    auto window = Window();
    QComboBox* list = window->DeviceList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), "Side camera");
    EXPECT_EQ(list->currentIndex(), 0);

    list->setCurrentIndex(1);
    Press(*window, camera::kIdOpen);
    EXPECT_EQ(backend->started, std::vector<QByteArray>{"cam-c"});
}

TEST_F(CameraWindowTest, OpenStopsTheRunningCaptureFirstAndCloseStopsIt) {
    auto window = Window();
    Press(*window, camera::kIdOpen);
    Press(*window, camera::kIdOpen);
    // Both starts saw zero live sessions, which shows the second Open destroyed the first session
    // before starting again.
    EXPECT_EQ(backend->runningAtStart, (std::vector<int>{0, 0}));
    EXPECT_EQ(backend->running, 1);
    EXPECT_EQ(window->findChildren<QWidget*>("videoWindow").size(), 1);

    window->close();
    // Closing destroys the session.
    EXPECT_EQ(backend->running, 0);
    Press(*window, camera::kIdSnapshot);
    Deliver(window->Capture().Sink(), {SolidFrame(2, 2, kRed)});  // a late frame after closing
    EXPECT_TRUE(Snapshots().isEmpty());
    // A frame arriving after close writes nothing and leaves the request pending.
    EXPECT_TRUE(grabber.SnapshotRequested());
}

TEST_F(CameraWindowTest, OpenFailuresShowTheirMessage) {
    const struct {
        camera::StartError error;
        const char* message;
    } cases[] = {
        {camera::StartError::Interfaces, "Failed to get video interfaces!"},
        {camera::StartError::BuildGraph, "Can\u2019t build the graph"},
        {camera::StartError::RunGraph, "Couldn\u2019t run the graph!"},
    };
    auto window = Window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared each time, so every press is expected to show exactly one message.
        messages.shown.clear();
        backend->failWith = c.error;
        Press(*window, camera::kIdOpen);
        EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
        EXPECT_FALSE(window->Capture().Running());
        // A failed open leaves neither a running capture nor a video widget behind.
        EXPECT_TRUE(window->findChildren<QWidget*>("videoWindow").isEmpty());
    }
    backend->failWith = camera::StartError::None;  // another try works
    Press(*window, camera::kIdOpen);
    EXPECT_TRUE(window->Capture().Running());
    messages.shown.clear();
    // This calls the failure callback stored at the last successful Start, which must report the
    // same text as a RunGraph failure.
    backend->runFailed();  // the capture fails while running
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Couldn\u2019t run the graph!"});
}

TEST_F(CameraWindowTest, PictureAreaAndVideoFollowTheWindowSize) {
    auto window = Window();
    Press(*window, camera::kIdOpen);
    for (const QSize size : {QSize(494, 366), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QApplication::processEvents();
        const QRect frame = window->frameGeometry(), client = window->geometry();
        // l and t are the offsets between frame and client origins. With no decoration both are 0,
        // and at 494 x 366 the expected area is 464 wide from (20, 75) and 306 high, clipped by
        // the window to 291 high.
        const int l = frame.x() - client.x(), t = frame.y() - client.y();
        const QRect expected =
            QRect(l + 20, t + 75, l + frame.width() - 30, t + frame.height() - 60).intersected(window->rect());
        EXPECT_EQ(window->PictureArea()->geometry(), expected);
        // The video widget exactly fills the picture area's inner rectangle.
        EXPECT_EQ(window->Capture().VideoWindow()->geometry(), window->PictureArea()->contentsRect());
    }
}

TEST(CameraWindow, WithoutCameraTheListIsEmptyAndOpenAndSnapshotSaySo) {
    RecordingPresenter messages;
    // Built with only a presenter, the window uses the real backend and the program-wide grabber
    // checked below.
    CVideoDialog window(messages);  // the real media framework; this machine has no camera
    window.show();
    EXPECT_EQ(window.DeviceList()->count(), 0);
    window.findChild<QPushButton*>(QString::number(camera::kIdOpen))->click();
    EXPECT_FALSE(window.Capture().Running());
    EXPECT_TRUE(window.findChildren<QWidget*>("videoWindow").isEmpty());
    window.findChild<QPushButton*>(QString::number(camera::kIdSnapshot))->click();
    // With no camera, pressing Snapshot leaves no request on the program-wide grabber.
    EXPECT_FALSE(camera::CSampleGrabberCB::Instance().SnapshotRequested());
    // Open and Snapshot each show the no-camera text once.
    EXPECT_EQ(messages.shown, std::vector<std::string>(2, camera::kNoCameraText));
    EXPECT_EQ(window.windowTitle(), "Video dialog");
    // Every control can be found by an object name equal to its numeric id.
    for (int id : {camera::kIdDeviceList, camera::kIdOpen, camera::kIdSnapshot, camera::kIdPictureArea})
        EXPECT_NE(window.findChild<QWidget*>(QString::number(id)), nullptr) << id;
}

TEST(CameraWindow, ProgramWideCallbackSavesBesideTheProgram) {
    // The program-wide grabber's folder is the application directory with a trailing slash.
    EXPECT_EQ(camera::CSampleGrabberCB::Instance().Folder(), QCoreApplication::applicationDirPath() + "/");
}

}  // namespace
}  // namespace cameratest
