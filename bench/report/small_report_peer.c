/* The peer of a small report: libxlsxwriter (default mode) writing the cells that a cell file
 * names, as a process of its own. The file, written by small_report_bench, holds one record a
 * line; a text follows its line as so many bytes and a line feed:
 *   F <bold> <size> <right> <name bytes>\n<name>\n   a format (its index is its position)
 *   S <name bytes>\n<name>\n                          a worksheet, the following records its own
 *   W <column> <width in characters>                  a column's width
 *   H <row> <height in points>                        a row's height
 *   N <row> <column> <format> <number>                a number cell
 *   T <row> <column> <format> <text bytes>\n<text>\n  a text cell
 *   B <row> <column> <format>                         a blank cell
 * Usage: small_report_peer CELLS OUTPUT.xlsx; status 0 when the workbook was written. */
#include <xlsxwriter.h>

#include <stdio.h>
#include <stdlib.h>

static char* readText(FILE* in, long bytes) {
    char* text = malloc((size_t)bytes + 1);
    if (!text || fread(text, 1, (size_t)bytes, in) != (size_t)bytes || fgetc(in) != '\n') {
        free(text);
        return NULL;
    }
    text[bytes] = '\0';
    return text;
}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return 2;
    lxw_workbook* book = workbook_new(argv[2]);
    lxw_worksheet* sheet = NULL;
    lxw_format* formats[256];
    int formatCount = 0;
    char kind;
    while (fscanf(in, " %c", &kind) == 1) {
        int bold, right, row, column, format;
        long bytes;
        double size;
        char* text;
        switch (kind) {
        case 'F':
            if (fscanf(in, "%d %lf %d %ld", &bold, &size, &right, &bytes) != 4 || fgetc(in) != '\n' ||
                formatCount == 256 || !(text = readText(in, bytes)))
                return 3;
            formats[formatCount] = workbook_add_format(book);
            format_set_font_name(formats[formatCount], text);
            format_set_font_size(formats[formatCount], size);
            if (bold)
                format_set_bold(formats[formatCount]);
            if (right)
                format_set_align(formats[formatCount], LXW_ALIGN_RIGHT);
            ++formatCount;
            free(text);
            break;
        case 'S':
            if (fscanf(in, "%ld", &bytes) != 1 || fgetc(in) != '\n' || !(text = readText(in, bytes)))
                return 3;
            sheet = workbook_add_worksheet(book, text);
            free(text);
            break;
        case 'W':
            if (fscanf(in, "%d %lf", &column, &size) != 2 || !sheet)
                return 3;
            worksheet_set_column(sheet, (lxw_col_t)column, (lxw_col_t)column, size, NULL);
            break;
        case 'H':
            if (fscanf(in, "%d %lf", &row, &size) != 2 || !sheet)
                return 3;
            worksheet_set_row(sheet, (lxw_row_t)row, size, NULL);
            break;
        case 'N':
            if (fscanf(in, "%d %d %d %lf", &row, &column, &format, &size) != 4 || !sheet ||
                format < 0 || format >= formatCount)
                return 3;
            worksheet_write_number(sheet, (lxw_row_t)row, (lxw_col_t)column, size, formats[format]);
            break;
        case 'T':
            if (fscanf(in, "%d %d %d %ld", &row, &column, &format, &bytes) != 4 || fgetc(in) != '\n' ||
                !sheet || format < 0 || format >= formatCount || !(text = readText(in, bytes)))
                return 3;
            worksheet_write_string(sheet, (lxw_row_t)row, (lxw_col_t)column, text, formats[format]);
            free(text);
            break;
        case 'B':
            if (fscanf(in, "%d %d %d", &row, &column, &format) != 3 || !sheet || format < 0 ||
                format >= formatCount)
                return 3;
            worksheet_write_blank(sheet, (lxw_row_t)row, (lxw_col_t)column, formats[format]);
            break;
        default:
            return 3;
        }
    }
    fclose(in);
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
