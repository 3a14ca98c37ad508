// make-list, update-list and import-list: file lists for the lister written from the files of
// an area, kept up to date from cron, or converted from a FILES.BBS.
#pragma once

int RunMakeList(int argc, char** argv);
int RunUpdateList(int argc, char** argv);
int RunImportList(int argc, char** argv);
