// placeholder until this step lands
