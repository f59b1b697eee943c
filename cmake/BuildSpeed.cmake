# A fresh build's CPU time. Nearly every source includes Qt, QCoro and the
# JSON library, and parsing those headers, then emitting the same inline
# templates again in every object, was most of the work. Two remedies, each
# with a switch to turn it off (to find a missing include, or to time the
# build without it):
#
#  - precompiled headers: one per kind of target (the core, the server, the
#    screens, the test support of each), made once and reused by the test
#    and bench programs of that kind, so no program parses them again;
#  - unity builds: the sources of each target compiled in batches, so each
#    batch parses its headers once and emits each shared template once.
#
# Both leave the compiler flags alone: flags added for the whole build (the
# sanitizers' -fsanitize included) reach each header and batch the same way.
#
# A third: the test programs' own sources are compiled without optimisation
# (below, FOLVANEX_OPTIMIZE_TESTS).

option(FOLVANEX_PRECOMPILED_HEADERS "Precompile the library headers every source includes" ON)
option(FOLVANEX_UNITY_BUILD "Compile the sources of each target in batches" ON)
# Each batch instantiates and compiles the templates its sources share
# (ordered_json, QCoro's tasks, Qt's containers) once: three batches of 8
# merged into one of 24 took a fifth less processor time at -O2 and nearly
# a third less under the sanitizers (about 1 GB of memory per compiler
# there); batches of 48 saved only 3% more.
set(FOLVANEX_UNITY_BATCH_SIZE 24 CACHE STRING "Sources per batch of a unity build")

# The test programs' own sources (tests/<folder>/, not the support
# libraries) are compiled at -O0 in an optimised build: at -O2 a batch of
# them took two and a half times the processor time, for code that only
# drives the program, and they were half of the build. The core, the
# screens, the server and the test support stay
# as the build type has them, and so do the benches, which link the support
# but none of the tests' objects.
option(FOLVANEX_OPTIMIZE_TESTS "Compile the test programs' own sources with the build type's optimisation" OFF)

# LLVM's linker (scripts/setup installs it): linking the test programs of a
# sanitized build, each with the whole core and screens unoptimised, took
# GNU ld a fifth of the build's processor time; lld takes a fraction of it.
option(FOLVANEX_LLD "Link with lld when the compiler can" ON)
if(FOLVANEX_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld FOLVANEX_HAS_LLD)
  if(FOLVANEX_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  if(FOLVANEX_PRECOMPILED_HEADERS)
    # ccache reuses an object compiled with a precompiled header only when
    # told that the header's macros and time stamps may be left out of its
    # hash (the header's contents are hashed all the same).
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  else()
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  endif()
endif()

# Only headers of outside libraries: a change to one of the project's own
# headers then rebuilds what includes it, not every object.
set(FOLVANEX_PCH_CORE
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept>
  <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo>
  <QHash> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList>
  <QTimer> <QUrl>
  <QCoroTask> <QCoroFuture>
  <nlohmann/json.hpp>)
set(FOLVANEX_PCH_WIDGETS
  <QApplication> <QFrame> <QHBoxLayout> <QIcon> <QImage> <QKeyEvent>
  <QLabel> <QLineEdit> <QListView> <QMouseEvent> <QPainter> <QPainterPath>
  <QPushButton> <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)
set(FOLVANEX_PCH_TESTS
  <gtest/gtest.h> <QTemporaryDir> <QTest> <QSignalSpy>)

# Sources compiled on their own, outside the batches: each defines a
# file-local name (in an anonymous namespace, or static) that another source
# of its target defines too, which a batch holding both would refuse as a
# redefinition (or that shadows a name of a header another source of the
# batch includes). A new source that clashes so: rename its helper, or add
# it here.
set(FOLVANEX_UNITY_SKIP
  tests/sections/items/item_logic_test.cpp
  tests/studio/books/question_book_dialog_test.cpp
  tests/archives/question_archive_test.cpp
  tests/archives/question_import_choices_test.cpp
  src/core/account/record_context.cpp
  src/core/account/record_context_user.cpp
  src/core/archives/archive_writer.cpp
  src/core/archives/import_util.cpp
  src/core/archives/import_util_fvz.cpp
  src/core/archives/question_archive_work.cpp
  src/core/base/json.cpp
  src/core/base/records/record_json.cpp
  src/core/base/workers/md5_queue_manager.cpp
  src/core/books/attachments.cpp
  src/core/books/file.cpp
  src/core/books/headline.cpp
  src/core/books/sections.cpp
  src/core/books/store/db_config_entry.cpp
  src/core/books/store/sqlite_service_books.cpp
  src/core/books/store/sqlite_service_log.cpp
  src/core/l10n/app_localizations.cpp
  src/core/library/item_service.cpp
  src/core/media/thumbnail_util.cpp
  src/core/net/api_service.cpp
  src/core/net/api_service_messages.cpp
  src/core/net/api_service_questions.cpp
  src/core/net/api_service_repository.cpp
  src/core/net/api_service_sharing.cpp
  src/core/net/api_service_storage.cpp
  src/core/net/api_service_workgroups.cpp
  src/core/net/download_layer.cpp
  src/core/net/records/book_upload_request.cpp
  src/core/platform/screen_renderer.cpp
  src/core/questions/config_data_manager.cpp
  src/core/questions/published_question_book.cpp
  src/core/questions/question.cpp
  src/core/questions/question_book_database.cpp
  src/core/questions/question_database.cpp
  src/core/sync/question_book_sync.cpp
  src/core/sync/synchronization_upload.cpp
  src/app/account/account_logic.cpp
  src/app/booklist/book_dialog.cpp
  src/app/booklist/book_logic.cpp
  src/app/booklist/book_tile_delegate.cpp
  src/app/booklist/bookmark_list_dialog.cpp
  src/app/kit/dialogs/toast.cpp
  src/app/mapview/map_canvas.cpp
  src/app/mapview/map_config_page.cpp
  src/app/mapview/map_view_logic.cpp
  src/app/mapview/map_view_page.cpp
  src/app/mapview/map_view_state.cpp
  src/app/search/search_page.cpp
  src/app/sections/items/item_tile_delegate.cpp
  src/app/sections/section_dialog.cpp
  src/app/session/media_playback.cpp
  src/app/shell/dialog_pickers.cpp
  src/app/studio/archives/import_choice_row_delegate.cpp
  src/app/studio/books/question_book_basic_dialog.cpp
  src/app/studio/books/question_books_tab_logic.cpp
  src/app/studio/library/question_card_delegate.cpp
  src/app/studio/library/questions_tab.cpp
  src/app/studio/library/reorderable_question_item_delegate.cpp
  src/app/studio/results/question_reslut_export_dialog.cpp
  src/app/viewer/autoplay/autoplay_dialog.cpp
  src/app/viewer/autoplay/autoplay_util.cpp
  server/demo_question_books.cpp
  tests/account/sign_in_flow_test.cpp
  tests/media/thumbnail_util_test.cpp
  tests/gallery/gallery_infodialogs_test.cpp
  tests/gallery/gallery_question_book_test.cpp
  tests/gallery/gallery_question_books_test.cpp
  tests/net/json_nesting_test.cpp
  tests/kit/controls_models_test.cpp
  tests/library/item_service_test.cpp
  tests/books/book_records_test.cpp
  tests/questions/published_question_book_row_test.cpp
  tests/questions/published_question_book_test.cpp
  tests/net/repository_records_test.cpp
  tests/account_core/user_records_test.cpp
  tests/account_core/workgroup_records_test.cpp
  tests/sections/items/item_page_test.cpp
  tests/server/server_access_test.cpp
  tests/sync/question_book_sync_test.cpp
  tests/sync/sync_transfers_test.cpp)

function(_folvanex_unity target)
  if(NOT FOLVANEX_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FOLVANEX_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    foreach(skip ${FOLVANEX_UNITY_SKIP})
      if(source MATCHES "${skip}$")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

function(_folvanex_pch target)
  if(FOLVANEX_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    # Clang stamps a header with its time of making, which would make every
    # object compiled with it miss the cache.
    target_compile_options(${target} PRIVATE
      "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()

function(_folvanex_reuse_pch target from)
  if(FOLVANEX_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# Called once, after every target is declared.
function(folvanex_speed_up_build)
  _folvanex_pch(folvanex_core ${FOLVANEX_PCH_CORE})
  _folvanex_pch(folvanex_server ${FOLVANEX_PCH_CORE})
  _folvanex_pch(folvanex_app ${FOLVANEX_PCH_CORE} ${FOLVANEX_PCH_WIDGETS})
  foreach(target folvanex_core folvanex_server folvanex_app)
    _folvanex_unity(${target})
  endforeach()
  _folvanex_reuse_pch(folvanex folvanex_app)
  _folvanex_reuse_pch(folvanex-server folvanex_server)

  # The programs of the tests and benches: each kind reuses the headers its
  # support library made.
  if(TARGET folvanex_testsupport)
    _folvanex_pch(folvanex_testsupport ${FOLVANEX_PCH_CORE} ${FOLVANEX_PCH_TESTS})
    _folvanex_pch(folvanex_testsupport_app ${FOLVANEX_PCH_CORE} ${FOLVANEX_PCH_WIDGETS} ${FOLVANEX_PCH_TESTS})
    _folvanex_unity(folvanex_testsupport)
  endif()
  set(programs "")
  if(FOLVANEX_BUILD_TESTS)
    get_property(programs DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  endif()
  if(FOLVANEX_BUILD_BENCH)
    get_property(benches DIRECTORY ${PROJECT_SOURCE_DIR}/bench PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND programs ${benches})
  endif()
  # Qt's test module defines a macro naming the folder of the program, so
  # the benches (a folder of their own) share a header made by one of them.
  set(bench_pch "")
  # Whether the build type optimises (a sanitized build is -O0 throughout).
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(optimized OFF)
  if("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}" MATCHES "-O[1-3sz]|-Ofast")
    set(optimized ON)
  endif()
  foreach(target ${programs})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(folder ${target} SOURCE_DIR)
    if(folder STREQUAL "${PROJECT_SOURCE_DIR}/bench")
      if(bench_pch)
        _folvanex_reuse_pch(${target} ${bench_pch})
      else()
        set(bench_pch ${target})
        set(headers ${FOLVANEX_PCH_CORE} ${FOLVANEX_PCH_WIDGETS})
        if("folvanex_testsupport_app" IN_LIST links)
          list(APPEND headers ${FOLVANEX_PCH_TESTS})
        endif()
        _folvanex_pch(${target} ${headers})
      endif()
    else()
      set(kind folvanex_testsupport)
      set(headers ${FOLVANEX_PCH_CORE} ${FOLVANEX_PCH_TESTS})
      if("folvanex_testsupport_app" IN_LIST links)
        set(kind folvanex_testsupport_app)
        set(headers ${FOLVANEX_PCH_CORE} ${FOLVANEX_PCH_WIDGETS} ${FOLVANEX_PCH_TESTS})
      endif()
      if(optimized AND NOT FOLVANEX_OPTIMIZE_TESTS)
        target_compile_options(${target} PRIVATE -O0)
        # A header made at -O2 is refused at -O0 (__OPTIMIZE__): the first
        # test program of each kind makes one for the others.
        if(test_pch_${kind})
          _folvanex_reuse_pch(${target} ${test_pch_${kind}})
        else()
          set(test_pch_${kind} ${target})
          _folvanex_pch(${target} ${headers})
        endif()
      else()
        _folvanex_reuse_pch(${target} ${kind})
      endif()
    endif()
    _folvanex_unity(${target})
  endforeach()
endfunction()
