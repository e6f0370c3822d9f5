post("never runs\n");
