" Post definitions of wirerev: files ending in .pst.
autocmd BufRead,BufNewFile *.pst setfiletype wirerevpost
