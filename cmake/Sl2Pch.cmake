# Precompiled headers. Most of a translation unit's parse is the standard library
# (and GoogleTest or Qt): tens of thousands of lines for a few hundred of its own.
# Parsed once per target instead of once per file.
set(SL2_PCH_STD <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <charconv>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <set> <sstream> <stdexcept> <string>
    <string_view> <unordered_map> <utility> <vector>)
set(SL2_PCH_QT <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QHBoxLayout>
    <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QPlainTextEdit> <QProgressBar> <QPushButton> <QString>
    <QTableWidget> <QVBoxLayout> <QWidget>)

# With clang only: GCC's precompiled headers are large images loaded whole into
# each compile, and made a build slower here (1,519 CPU-seconds against 863).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(SL2_PCH "Precompile the standard, GoogleTest and Qt headers" ${_pch_default})

# sl2_precompile(<target> [GTEST] [QT])
function(sl2_precompile target)
  if(NOT SL2_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "GTEST;QT" "" "" ${ARGN})
  set(_headers ${SL2_PCH_STD})
  if(ARG_GTEST)
    list(APPEND _headers <gtest/gtest.h>)
  endif()
  if(ARG_QT)
    list(APPEND _headers ${SL2_PCH_QT})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
