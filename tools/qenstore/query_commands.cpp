// qenstore query / sort: the store's own record query and sort from the shell.
//
//   qenstore query FILE TEXT [SORT [DISTINCT]]
//     runs a query text over FILE; in TEXT each "|" stands for the value separator (the
//     bytes 05 07 06), so "12 |7|0|" searches folder 12 for records of form 7. Prints the
//     matching ids in sort order, one per line (SORT defaults to "0;0;0": folder order),
//     and "flags N" on standard error when the store raised any.
//   qenstore sort FILE SORT ID...
//     prints the ids in the order the sort text gives them.
//
// Exit codes: 0 done; 1 the store refused the text; 2 bad arguments or a file that cannot
// be opened.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qenstore_words.h"
#include "vaultrin.h"

namespace qenstore_query {

constexpr int32_t kCapacity = 200'001;

bool ParseNumber(const char* s, int32_t* v) {
  char* end = nullptr;
  const long x = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || x < INT32_MIN || x > INT32_MAX) return false;
  *v = static_cast<int32_t>(x);
  return true;
}

int Usage(const char* why) {
  std::fprintf(stderr, "qenstore: %s (usage: qenstore query FILE TEXT [SORT [DISTINCT]] | sort FILE SORT ID...)\n",
               why);
  return 2;
}

void PrintInOrder(const std::vector<int32_t>& ids, const std::vector<int32_t>& order, int32_t count, int32_t flags) {
  for (int32_t k = 0; k < count; ++k) std::printf("%d\n", ids[static_cast<size_t>(order[static_cast<size_t>(k)])]);
  if (flags) std::fprintf(stderr, "flags %d\n", flags);
}

int Query(int argc, char** argv) {
  if (argc < 4 || argc > 6) return Usage("wrong number of arguments for query");
  std::string text;
  for (const char* p = argv[3]; *p; ++p) {
    if (*p == '|')
      text += "\x05\x07\x06";
    else
      text += *p;
  }
  const char* sort = argc > 4 ? argv[4] : "0;0;0";
  int32_t distinct = 0;
  if (argc > 5 && !ParseNumber(argv[5], &distinct)) return Usage("not a field id");
  std::vector<int32_t> ids(kCapacity), order(kCapacity);
  int32_t count = 0, flags = 0;
  const int32_t capacity = kCapacity;
  const int32_t rc = ffQuery(text.c_str(), ids.data(), &count, &distinct, sort, order.data(), &capacity, &flags);
  PrintInOrder(ids, order, count, flags);
  return rc == 1 ? 0 : 1;
}

int Sort(int argc, char** argv) {
  if (argc < 4) return Usage("wrong number of arguments for sort");
  std::vector<int32_t> ids;
  for (int i = 4; i < argc; ++i) {
    int32_t id = 0;
    if (!ParseNumber(argv[i], &id)) return Usage("not an element id");
    ids.push_back(id);
  }
  std::vector<int32_t> order(ids.size());
  const int32_t n = static_cast<int32_t>(ids.size());
  int32_t flags = 0;
  const int32_t rc = ffSortRecs(argv[3], ids.data(), &n, order.data(), &flags);
  PrintInOrder(ids, order, n, flags);
  return rc == 1 ? 0 : 1;
}

}  // namespace qenstore_query

// -1 when argv is not a query or sort command.
int RunQueryCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string cmd = argv[1];
  if (cmd != "query" && cmd != "sort") return -1;
  if (argc < 3) return qenstore_query::Usage("missing arguments");
  if (!ffOpen(argv[2])) {
    std::fprintf(stderr, "qenstore: cannot open %s\n", argv[2]);
    return 2;
  }
  const int rc = cmd == "query" ? qenstore_query::Query(argc, argv) : qenstore_query::Sort(argc, argv);
  ffClose();
  return rc;
}
