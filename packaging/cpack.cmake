# The Debian package: everything the install rules put under /usr, stripped, with the run-time
# pieces that no linked library pulls in named as dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${STATION_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${STATION_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "Sensor Station Developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test station for capacitive touch-panel sensors")
set(CPACK_PACKAGE_DESCRIPTION
    "Drives a USB HID test head that reaches the units under test through expand\n\
boards, reads one raw value per channel, judges every channel against its\n\
baseline and limits, shows one bar per channel in a grid of units and decides\n\
PASS, FAIL or LOAD per unit, signalling the verdict on the head's buzzer, lamps\n\
and LCD. A simulated head is built in.\n\
\n\
The package holds the station program with its logo keyword and quick recovery\n\
tools, the udev rule that lets the user at the seat open the head, a desktop\n\
menu entry and the manual pages.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${STATION_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries come from dpkg-shlibdeps; plugins, drivers and fonts are loaded at run time:
# the X11/Wayland platform plugins, the SQL drivers of the test records, the camera's V4L2
# source for Qt Multimedia's GStreamer backend, Arial's metric twin and the Chinese texts' font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-psql, gstreamer1.0-plugins-good, fonts-liberation, fonts-noto-cjk")
# Qt's own translations: the standard buttons and file dialogs follow the station's Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
