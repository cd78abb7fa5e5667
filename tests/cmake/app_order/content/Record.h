#pragma once
// A layer beneath app/: every room may include it.
