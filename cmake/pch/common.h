// Headers nearly every source of a target reads, compiled once per target
// (target_precompile_headers in cmake/Ostrevane.cmake). Only the parts of Qt
// the target links are read: the QT_*_LIB macros come with Qt's targets.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifdef QT_CORE_LIB
#include <QtCore/QtCore>
#endif

#ifdef QT_GUI_LIB
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#endif

#ifdef QT_WIDGETS_LIB
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#endif

#ifdef QT_NETWORK_LIB
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#endif
