// The fixed keyword vocabulary of the SQL formatter: lower-case words of
// letters, digits, '_' and '$', 2 to 25 characters, unique ignoring case.
#ifndef CORVELLA_SQL_KEYWORD_TABLE_H
#define CORVELLA_SQL_KEYWORD_TABLE_H

enum { SQL_KEYWORD_COUNT = 505 };

extern const char* const SqlKeywordTable[SQL_KEYWORD_COUNT];

#endif
