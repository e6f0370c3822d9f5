post(typeof assert, "\n");
