// Named ids of the test program's own dialog resources.
#pragma once

#define IDD_TEST_SIMPLE 201
#define IDD_TEST_PAGE_GENERAL 202
#define IDD_TEST_PAGE_DISPLAY 203
#define IDD_TEST_MISSING 299  // no such resource

#define IDC_TEST_NAME 1001
#define IDC_TEST_RETURN_42 1002
#define IDC_TEST_ENABLED 1003
#define IDC_TEST_GROUP 1004
#define IDC_TEST_STYLE 1005
#define IDC_TEST_SIZE 1006
