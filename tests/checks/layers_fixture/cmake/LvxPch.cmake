# The fixture's precompiled-header families, as the tree's cmake/ holds them.
set(LVX_PCH_core <QString> <vector>)
set(LVX_PCH_guionly ${LVX_PCH_core} <QtGui/QColor>)
set(LVX_PCH_gui ${LVX_PCH_guionly} <QWidget>)
set(LVX_PCH_cli <QString>)
set(LVX_PCH_SAME_AS_widgets gui)
set(LVX_PCH_TEST_HEADERS <vector>)

function(lvx_use_pch target family)
    target_precompile_headers(${target} REUSE_FROM lvx_pch_${family})
endfunction()
