/*
 * Gives each job run a fresh GCancellable and names a job's thread through
 * set_current_thread_name.
 */
#include "platform/component/job.h"

#include "platform/fatal/fatal.h"

namespace platform::component::detail {

JobRunBase::JobRunBase() : cancellable_(Ref<GCancellable>::take(g_cancellable_new())) {}

void JobRunBase::name_thread(const std::string& name) { set_current_thread_name(name); }

}  // namespace platform::component::detail
