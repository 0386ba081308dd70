// The keywords that the layout rules name, each with the role it plays in
// them; every other word, keyword or not, has the role None. Which role a
// word plays is a switch on its length and a few compares, worked out once
// for the keyword table by the compiler.
#ifndef CORVELLA_SQL_ROLES_H
#define CORVELLA_SQL_ROLES_H

#include <array>

#include "plugins/sql/keyword_table.h"
#include "plugins/sql/sql_chars.h"

namespace sql_layout {

enum class Role {
  None,
  Select,
  Into,
  Where,
  Order,
  Having,
  Union,
  Set,
  For,
  Insert,
  Delete,
  Create,
  Alter,
  From,
  Update,
  And,
  Or,
  Between,
  If,
  Then,
  Else,
  Elsif,
};

// The role of the n bytes at p, letter case ignored.
template <class C>
constexpr Role RoleOfWord(const C* p, int n) {
  switch (n) {
    case 2:
      if (SqlWordIs(p, "or")) return Role::Or;
      if (SqlWordIs(p, "if")) return Role::If;
      break;
    case 3:
      if (SqlWordIs(p, "for")) return Role::For;
      if (SqlWordIs(p, "set")) return Role::Set;
      if (SqlWordIs(p, "and")) return Role::And;
      break;
    case 4:
      if (SqlWordIs(p, "into")) return Role::Into;
      if (SqlWordIs(p, "from")) return Role::From;
      if (SqlWordIs(p, "then")) return Role::Then;
      if (SqlWordIs(p, "else")) return Role::Else;
      break;
    case 5:
      if (SqlWordIs(p, "where")) return Role::Where;
      if (SqlWordIs(p, "order")) return Role::Order;
      if (SqlWordIs(p, "union")) return Role::Union;
      if (SqlWordIs(p, "alter")) return Role::Alter;
      if (SqlWordIs(p, "elsif")) return Role::Elsif;
      break;
    case 6:
      if (SqlWordIs(p, "select")) return Role::Select;
      if (SqlWordIs(p, "having")) return Role::Having;
      if (SqlWordIs(p, "insert")) return Role::Insert;
      if (SqlWordIs(p, "delete")) return Role::Delete;
      if (SqlWordIs(p, "create")) return Role::Create;
      if (SqlWordIs(p, "update")) return Role::Update;
      break;
    case 7:
      if (SqlWordIs(p, "between")) return Role::Between;
      break;
  }
  return Role::None;
}

inline Role RoleOf(const unsigned char* p, int n) { return RoleOfWord(p, n); }

// The role of each word of SqlKeywordTable, by its index there, and None
// at SQL_KEYWORD_COUNT.
extern const std::array<Role, SQL_KEYWORD_COUNT + 1> KEYWORD_ROLES;

}  // namespace sql_layout

#endif
