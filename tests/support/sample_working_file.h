#pragma once

#include <string>

namespace talvinor::test {

// A working file as the program writes it afresh: fund 12, inventory 3, files 1 to 250, prefix
// empty, a literalist line naming 12 twice and an outlist line, the window at its designed
// place and size.
inline const std::string sampleWorkingFile = "[TApplication.Form1]\r\n"
                                             "delo_Text=1\r\n"
                                             "fond_Text=12\r\n"
                                             "Form1_Height=570\r\n"
                                             "Form1_Left=331\r\n"
                                             "list_Text=250\r\n"
                                             "Opic_Text=3\r\n"
                                             "prefix_Text=\r\n"
                                             "Form1_Top=71\r\n"
                                             "Form1_Width=782\r\n"
                                             "toExcel_Checked=1\r\n"
                                             "toWord_Checked=1\r\n"
                                             "\r\n"
                                             "[TApplication.Form1.literalist_Lines]\r\n"
                                             "Count=1\r\n"
                                             "Item0=12 12\r\n"
                                             "\r\n"
                                             "[TApplication.Form1.outlist_Lines]\r\n"
                                             "Count=1\r\n"
                                             "Item0=15 20-22\r\n";

// What a save of the designed values writes: the main section alone, no list sections.
inline const std::string designedWorkingFile = "[TApplication.Form1]\r\n"
                                               "delo_Text=0\r\n"
                                               "fond_Text=0\r\n"
                                               "Form1_Height=570\r\n"
                                               "Form1_Left=331\r\n"
                                               "list_Text=0\r\n"
                                               "Opic_Text=0\r\n"
                                               "prefix_Text=\r\n"
                                               "Form1_Top=71\r\n"
                                               "Form1_Width=782\r\n"
                                               "toExcel_Checked=1\r\n"
                                               "toWord_Checked=1\r\n";

} // namespace talvinor::test
