// The form's tests run in one QApplication on the off-screen platform: every rendering is a real
// one into an image and no display is needed.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  sorvel::Application.Initialize(argc, argv);
  const int result = RUN_ALL_TESTS();
  sorvel::Application.Finalize();
  return result;
}
