// Ids of skyreel's dialog resources and their controls.
#pragma once

#define IDD_PREFERENCES 101
#define IDD_CUSTOM_STATION 103

// The custom-station dialog
#define IDC_STATION_KIND 1001
#define IDC_STATION_VALUE 1002

// The preferences page
#define IDC_USER_NAME 1001
#define IDC_PASSWORD 1002
#define IDC_ALBUM_ART 1005
#define IDC_ALBUM_ART_RESET 1006
#define IDC_SITE_LINK 1007
#define IDC_SAME_PLAYLIST 1008
#define IDC_FAVOURITES 1017
#define IDC_FAV_ADD 1018
#define IDC_FAV_REMOVE 1019
#define IDC_FAV_UP 1020
#define IDC_FAV_DOWN 1021
#define IDC_FAV_RESET 1022
#define IDC_INFORMATION 1023
