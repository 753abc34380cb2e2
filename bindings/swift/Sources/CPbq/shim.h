/* The header of the installed library (libpbq-dev), found on the system's include path, and
 * the hosts' reader of the state document, from the checkout the package stands in: it is
 * compiled into each host, never a part of libpbq. */
#include <pbq.h>
#include "../../../../host/state_reader.h"
