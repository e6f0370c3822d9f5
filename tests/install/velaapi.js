var api = new VelaAPI("garden");
post("VelaAPI is " + typeof VelaAPI + ", garden is " + api.type + "\n");
