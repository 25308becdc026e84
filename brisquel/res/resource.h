// Named ids of brisquel's dialog resources and of their items. Shared ids (IDOK, IDCANCEL) are the system's.
#pragma once

// Dialog resources.
#define IDD_LYRICS 101
#define IDD_ASSOCIATION 104
#define IDD_ONLINE_SEARCH 109

// Items of more than one dialog.
#define IDC_SIZE_GRIP 1158

// The association list (IDD_ASSOCIATION); IDCANCEL is "Close".
#define IDC_ASSOCIATION_LIST 1096
#define IDC_ASSOCIATION_REMOVE 1097
#define IDC_ASSOCIATION_GROUP 1145
#define IDC_ASSOCIATION_REMOVE_ALL 1200

// The online search (IDD_ONLINE_SEARCH); IDOK is "Download", IDCANCEL "Close".
#define IDC_SEARCH_ARTIST 1072
#define IDC_SEARCH_TITLE 1073
#define IDC_SEARCH_START 1074
#define IDC_SEARCH_STATUS 1080
#define IDC_SEARCH_CLOSE_ON_DOWNLOAD 1126
#define IDC_SEARCH_RESULTS 1128
#define IDC_SEARCH_SAVE_FORMAT 1135
#define IDC_SEARCH_PREVIEW 1136
#define IDC_SEARCH_ARTIST_LABEL 1141
#define IDC_SEARCH_TITLE_LABEL 1142
#define IDC_SEARCH_SAVE_FORMAT_LABEL 1143
#define IDC_SEARCH_PREVIEW_LABEL 1144
#define IDC_SEARCH_SAVE_GROUP 1161

// The tabbed sheet that the window toolkit builds in memory: its tab control and the frame where the
// pages go.
#define IDC_SHEET_TAB 1200
#define IDC_SHEET_FRAME 1201
