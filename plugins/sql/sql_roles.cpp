// The role of each word of the keyword table, worked out by the compiler:
// the pass takes a keyword's role by its index instead of comparing.
#include "plugins/sql/sql_roles.h"

namespace sql_layout {

namespace {

constexpr std::array<Role, SQL_KEYWORD_COUNT + 1> MakeKeywordRoles() {
  std::array<Role, SQL_KEYWORD_COUNT + 1> roles{};
  for (int k = 0; k < SQL_KEYWORD_COUNT; ++k) {
    int n = 0;
    while (SqlKeywordTable[k][n]) ++n;
    roles[k] = RoleOfWord(SqlKeywordTable[k], n);
  }
  roles[SQL_KEYWORD_COUNT] = Role::None;
  return roles;
}

}  // namespace

constexpr std::array<Role, SQL_KEYWORD_COUNT + 1> KEYWORD_ROLES = MakeKeywordRoles();

}  // namespace sql_layout
