#include <QApplication>

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  App.setApplicationName("Korvane");
  App.setQuitOnLastWindowClosed(false);
  return 0;
}
